// The counter's driver: options, the list of inputs, the up-front examination that fixes
// the column width, the per-name loop with its diagnostics, the total line and the status.

#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "lib/closeout.h"
#include "lib/error.h"
#include "lib/quotearg.h"
#include "lib/version_etc.h"
#include "lib/xalloc.h"
#include "src/tallo/argv_iter.h"
#include "src/tallo/count.h"
#include "src/tallo/physmem.h"
#include "src/tallo/readtokens0.h"
#include "src/tallo/tallo.h"
#include "tessu_config.h"

namespace tallo {

namespace {

constexpr char const program[] = "tallo";

// Values above CHAR_MAX cannot collide with the option letters that getopt_long returns through
// the same int.
enum { FILES0_FROM_OPTION = CHAR_MAX + 1, HELP_OPTION, VERSION_OPTION };

// Long names that have a short form return its letter, so both spellings reach one case in run.
// The zero entry ends the table for getopt_long.
option const long_options[] = {
    {"bytes", no_argument, nullptr, 'c'},
    {"chars", no_argument, nullptr, 'm'},
    {"files0-from", required_argument, nullptr, FILES0_FROM_OPTION},
    {"lines", no_argument, nullptr, 'l'},
    {"max-line-length", no_argument, nullptr, 'L'},
    {"words", no_argument, nullptr, 'w'},
    {"help", no_argument, nullptr, HELP_OPTION},
    {"version", no_argument, nullptr, VERSION_OPTION},
    {nullptr, 0, nullptr, 0},
};

// A failure status leaves after the short hint; only EXIT_SUCCESS reaches the full text on
// standard output.
[[noreturn]] void usage(int status) {
  if (status != EXIT_SUCCESS) {
    tessu::emit_try_help();
    exit(status);
  }
  char const *name = tessu::program_name;
  printf("Usage: %s [OPTION]... [FILE]...\n  or:  %s [OPTION]... --files0-from=F\n", name,
         name);
  fputs(
      "For each FILE, print its newline, word and byte counts, and a total line when\n"
      "more than one FILE is given.  A word is a non-zero-length sequence of\n"
      "characters delimited by white space.\n",
      stdout);
  fputs("\nWith no FILE, or when FILE is -, standard input is read.\n", stdout);
  fputs(
      "\nThe options select which counts are printed; they always appear in the order\n"
      "newline, word, character, byte, maximum line length.\n"
      "  -c, --bytes            print the byte counts\n"
      "  -m, --chars            print the character counts\n"
      "  -l, --lines            print the newline counts\n"
      "  -w, --words            print the word counts\n"
      "  -L, --max-line-length  print the largest display width of a line\n",
      stdout);
  fputs(
      "      --files0-from=F    count the files named in file F, each name ended\n"
      "                           by a NUL byte; with F being -, the names are\n"
      "                           read from standard input\n",
      stdout);
  fputs(tessu::HELP_OPTION_DESCRIPTION, stdout);
  fputs(tessu::VERSION_OPTION_DESCRIPTION, stdout);
  tessu::emit_ancillary_info(program);
  exit(status);
}

// Number of decimal digits of v (1 for v below 10).
int digits(uintmax_t v) {
  int width = 1;
  // For 1100 the loop sees 1100, 110 and 11 and stops at 1, giving width 4.
  for (; v >= 10; v /= 10) ++width;
  return width;
}

// The null test comes first because strcmp must not be given null, which stands for the implicit
// standard input.
bool is_stdin_name(char const *name) { return !name || strcmp(name, "-") == 0; }

// Examines every input before any is read, so that one width fits every line. With a single
// input and a single count the width does not matter, and nothing is examined.
input_status *stat_inputs(size_t n_files, char **files) {
  // At least one entry exists even for n_files 0, since run uses status[0] for streamed names.
  size_t n = std::max<size_t>(n_files, 1);
  auto *status = static_cast<input_status *>(tessu::xnmalloc(n, sizeof(input_status)));
  int n_selected = print_lines + print_words + print_chars + print_bytes + print_linelength;
  if (n_files == 0 || (n_files == 1 && n_selected == 1)) {
    // A stat_result of 1 means "not examined yet": choose_number_width then settles for width 1,
    // and count_file may do the fstat itself if it needs the size.
    status[0].stat_result = 1;
    return status;
  }
  for (size_t i = 0; i < n_files; ++i) {
    char const *name = files[i];
    int r = is_stdin_name(name) ? fstat(STDIN_FILENO, &status[i].info)
                                : stat(name, &status[i].info);
    // A failure is only recorded here, without a message; count_operand still tries to open the
    // name later.
    status[i].stat_result = r == 0 ? 0 : -1;
  }
  return status;
}

// The width of the widest possible count: the digits of the summed regular-file sizes, at
// least 7 when some input is not a regular file (its size is unknown).
int choose_number_width(size_t n_files, input_status const *status) {
  if (n_files == 0 || status[0].stat_result == 1) return 1;
  int minimum_width = 1;
  uintmax_t regular_total = 0;
  for (size_t i = 0; i < n_files; ++i) {
    // Inputs that could not be examined affect neither the sum nor the minimum. Regular files of
    // 900 and 200 bytes sum to 1100 and give width 4; adding a pipe raises that to 7.
    if (status[i].stat_result != 0) continue;
    if (S_ISREG(status[i].info.st_mode))
      regular_total += static_cast<uintmax_t>(status[i].info.st_size);
    else
      minimum_width = 7;
  }
  return std::max(minimum_width, digits(regular_total));
}

// Counts one named input, or standard input for "-" and null. Standard input gets offset -1
// because it may already stand past its beginning, while a file opened here starts at 0. A false
// result makes run exit with failure but does not stop the remaining names.
bool count_operand(char const *name, input_status *status) {
  if (is_stdin_name(name)) {
    have_read_stdin = true;
    return count_file(STDIN_FILENO, name, status, -1);
  }
  int fd = open(name, O_RDONLY);
  if (fd < 0) {
    tessu::error(0, errno, "%s",
                 tessu::quotearg_n_style_colon(0, tessu::shell_escape_quoting_style, name));
    return false;
  }
  bool ok = count_file(fd, name, status, 0);
  // By now the report line is written and the totals include this file, so a failed close only
  // changes the result.
  if (close(fd) != 0) {
    tessu::error(0, errno, "%s",
                 tessu::quotearg_n_style_colon(0, tessu::shell_escape_quoting_style, name));
    ok = false;
  }
  return ok;
}

// With the first entry already null, argv_iter reports the end at once and the loop in run does
// nothing. stat_inputs still examines standard input for that entry, and run counts it after the
// loop under a null name.
char *stdin_only[] = {nullptr, nullptr};

// Reads the whole names list into *list and closes the stream when it is a regular file small
// enough to hold; returns false, reading nothing, when the names must be streamed instead.
// A failing read or close of a list read whole ends the program.
bool read_names_whole(FILE *stream, char const *names_file, token_list *list) {
  struct stat st;
  if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The limit is the smaller of 10 MiB and half the available memory: with 8 MiB available, a list
  // above 4 MiB is streamed.
  double limit = std::min(10.0 * 1024 * 1024, physmem_available() / 2);
  if (static_cast<double>(st.st_size) > limit) return false;
  // The list is initialised only past the checks above, so after a false return the caller must
  // not use or free it.
  readtokens0_init(list);
  if (!readtokens0(stream, list) || fclose(stream) != 0)
    tessu::error(EXIT_FAILURE, 0, "cannot read file names from %s",
                 tessu::quotearg_style(tessu::shell_escape_always_quoting_style, names_file));
  return true;
}

// Builds one iterator over the names, whatever their origin, fixes the column width, then counts
// name by name. A bad name or unreadable input is reported and remembered in `ok`, and the loop
// goes on.
int run(int argc, char **argv) {
  tessu::set_program_name(argv[0]);
  setlocale(LC_ALL, "");
  tessu::exit_failure = EXIT_FAILURE;
  // Registered before the options are parsed, so the exits for help and version run it too.
  atexit(tessu::close_stdout);
  // Must be set before any counting, because count_file's byte-only path divides by it.
  page_size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Each report line reaches a reader as soon as it is complete.
  setvbuf(stdout, nullptr, _IOLBF, 0);

  char const *names_file = nullptr;
  int c;
  while ((c = getopt_long(argc, argv, "clLmw", long_options, nullptr)) != -1) {
    switch (c) {
      case 'c': print_bytes = true; break;
      case 'm': print_chars = true; break;
      case 'l': print_lines = true; break;
      case 'w': print_words = true; break;
      case 'L': print_linelength = true; break;
      case FILES0_FROM_OPTION: names_file = optarg; break;
      case HELP_OPTION: usage(EXIT_SUCCESS);
      case VERSION_OPTION:
        tessu::version_etc(stdout, program, PACKAGE_NAME, tessu::Version, TESSU_AUTHOR_1,
                           TESSU_AUTHOR_2, static_cast<char const *>(nullptr));
        exit(EXIT_SUCCESS);
      default: usage(EXIT_FAILURE);
    }
  }
  if (!(print_lines || print_words || print_chars || print_bytes || print_linelength))
    print_lines = print_words = print_bytes = true;

  bool names_in_memory = false;
  token_list tokens;
  FILE *stream = nullptr;
  char **files;
  size_t n_files;
  argv_iterator *ai;
  if (names_file) {
    if (optind < argc) {
      tessu::error(0, 0, "extra operand %s",
                   tessu::quotearg_style(tessu::shell_escape_always_quoting_style, argv[optind]));
      fputs("file operands cannot be combined with --files0-from\n", stderr);
      usage(EXIT_FAILURE);
    }
    if (strcmp(names_file, "-") == 0) {
      stream = stdin;
    } else {
      stream = fopen(names_file, "r");
      if (!stream)
        tessu::error(EXIT_FAILURE, errno, "cannot open %s for reading",
                     tessu::quotearg_style(tessu::shell_escape_always_quoting_style, names_file));
    }
    names_in_memory = read_names_whole(stream, names_file, &tokens);
    if (names_in_memory) {
      files = tokens.tokens;
      n_files = tokens.count;
      ai = argv_iter_init_argv(files);
    } else {
      // An n_files of 0 tells the later steps that the names are not known in advance: the width
      // stays 1 and all names share status[0].
      files = nullptr;
      n_files = 0;
      ai = argv_iter_init_stream(stream);
    }
  } else if (optind < argc) {
    files = argv + optind;
    n_files = static_cast<size_t>(argc - optind);
    ai = argv_iter_init_argv(files);
  } else {
    files = stdin_only;
    n_files = 1;
    ai = argv_iter_init_argv(files);
  }
  if (!ai) tessu::xalloc_die();

  input_status *status = stat_inputs(n_files, files);
  number_width = choose_number_width(n_files, status);

  bool ok = true;
  argv_iter_err ai_err;
  char *name;
  // `i` also advances past rejected names, which keeps status[i] matched to files[i].
  for (size_t i = 0; (name = argv_iter(ai, &ai_err)); ++i) {
    bool skip = false;
    // Standard input is already supplying the names, so it cannot also be an input to count.
    if (names_file && strcmp(names_file, "-") == 0 && strcmp(name, "-") == 0) {
      tessu::error(0, 0, "when reading file names from stdin, no file name of %s allowed",
                   tessu::quotearg_style(tessu::shell_escape_always_quoting_style, name));
      skip = true;
    } else if (!*name) {
      if (names_file)
        tessu::error(0, 0, "%s:%lu: %s",
                     tessu::quotearg_n_style_colon(0, tessu::shell_escape_quoting_style,
                                                   names_file),
                     static_cast<unsigned long>(argv_iter_n_args(ai)),
                     "invalid zero-length file name");
      else
        tessu::error(0, 0, "%s", "invalid zero-length file name");
      skip = true;
    }
    if (skip)
      ok = false;
    else
      ok &= count_operand(name, &status[n_files ? i : 0]);
    // Streamed names share one slot, which count_file may have filled with the size of the file
    // just counted. Resetting it keeps the next file from being given that size.
    if (n_files == 0) status[0].stat_result = 1;
  }

  // `ai_err` holds the reason from the call that returned null and ended the loop.
  switch (ai_err) {
    case ITER_EOF: break;
    case ITER_READ_ERROR:
      tessu::error(0, errno, "%s: read error",
                   tessu::quotearg_n_style_colon(0, tessu::shell_escape_quoting_style, names_file));
      ok = false;
      break;
    case ITER_NO_MEMORY: tessu::xalloc_die();
    default: break;
  }

  // Without operands the list held no name at all: standard input is the implicit input.
  if (!names_file && ok && argv_iter_n_args(ai) == 0) ok = count_operand(nullptr, &status[0]);

  if (names_in_memory) readtokens0_free(&tokens);
  // Rejected names are included in this number, so one good name and one empty name still produce
  // a total line.
  if (argv_iter_n_args(ai) > 1)
    write_counts(total_lines, total_words, total_chars, total_bytes, max_line_length, "total");
  argv_iter_free(ai);
  free(status);

  // Only set when standard input was counted as data. A names list read whole from it has already
  // closed it, and "-" is refused in such a list, so it is not closed twice.
  if (have_read_stdin && close(STDIN_FILENO) != 0) tessu::error(EXIT_FAILURE, errno, "-");
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

}  // namespace tallo

int main(int argc, char **argv) { return tallo::run(argc, argv); }
