// Option and environment decoding for the three personalities of the lister.
#include "src/tave/options.h"

#include <getopt.h>
#include <langinfo.h>
#include <locale.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "lib/argmatch.h"
#include "lib/error.h"
#include "lib/gettext.h"
#include "lib/human.h"
#include "lib/quotearg.h"
#include "lib/version_etc.h"
#include "lib/xalloc.h"
#include "lib/xstrtol.h"
#include "src/tave/long_format.h"
#include "src/tave/settings.h"

namespace tave {

namespace {

// Codes for options that have no short letter. They start at 256, above the value of an unsigned
// char, so no letter that getopt_long returns can equal one of them in the switch of
// decode_switches.
enum {
  AUTHOR_OPTION = 256,
  BLOCK_SIZE_OPTION,
  COLOR_OPTION,
  DEREFERENCE_COMMAND_LINE_SYMLINK_TO_DIR_OPTION,
  FILE_TYPE_INDICATOR_OPTION,
  FORMAT_OPTION,
  FULL_TIME_OPTION,
  GROUP_DIRECTORIES_FIRST_OPTION,
  HIDE_OPTION,
  HYPERLINK_OPTION,
  INDICATOR_STYLE_OPTION,
  QUOTING_STYLE_OPTION,
  SHOW_CONTROL_CHARS_OPTION,
  SI_OPTION,
  SORT_OPTION,
  TIME_OPTION,
  TIME_STYLE_OPTION
};

// Negative codes keep these two clear of both letters and the codes from 256 up. They begin at -2
// because getopt_long returns -1 when the options are used up.
enum { GETOPT_HELP_CHAR = -2, GETOPT_VERSION_CHAR = -3 };

char const short_options[] = "abcdfghiklmnopqrstuvw:xABCDFGHI:LNQRST:UXZ1";

// Entries with a letter as their code share the switch case of that short option. getopt_long also
// accepts an unambiguous abbreviation of a name, so adding a name can make a formerly valid
// abbreviation ambiguous. The all-zero entry ends the table. --block-size also hands the table to
// xstrtol_fatal, which finds the option's name by its index.
struct option const long_options[] = {
    {"all", no_argument, nullptr, 'a'},
    {"escape", no_argument, nullptr, 'b'},
    {"directory", no_argument, nullptr, 'd'},
    {"offmark", no_argument, nullptr, 'D'},
    {"full-time", no_argument, nullptr, FULL_TIME_OPTION},
    {"group-directories-first", no_argument, nullptr, GROUP_DIRECTORIES_FIRST_OPTION},
    {"human-readable", no_argument, nullptr, 'h'},
    {"inode", no_argument, nullptr, 'i'},
    {"kibibytes", no_argument, nullptr, 'k'},
    {"numeric-uid-gid", no_argument, nullptr, 'n'},
    {"no-group", no_argument, nullptr, 'G'},
    {"hide-control-chars", no_argument, nullptr, 'q'},
    {"reverse", no_argument, nullptr, 'r'},
    {"size", no_argument, nullptr, 's'},
    {"width", required_argument, nullptr, 'w'},
    {"almost-all", no_argument, nullptr, 'A'},
    {"ignore-backups", no_argument, nullptr, 'B'},
    {"classify", no_argument, nullptr, 'F'},
    {"file-type", no_argument, nullptr, FILE_TYPE_INDICATOR_OPTION},
    {"si", no_argument, nullptr, SI_OPTION},
    {"dereference-command-line", no_argument, nullptr, 'H'},
    {"dereference-command-line-symlink-to-dir", no_argument, nullptr,
     DEREFERENCE_COMMAND_LINE_SYMLINK_TO_DIR_OPTION},
    {"hide", required_argument, nullptr, HIDE_OPTION},
    {"ignore", required_argument, nullptr, 'I'},
    {"indicator-style", required_argument, nullptr, INDICATOR_STYLE_OPTION},
    {"dereference", no_argument, nullptr, 'L'},
    {"literal", no_argument, nullptr, 'N'},
    {"quote-name", no_argument, nullptr, 'Q'},
    {"quoting-style", required_argument, nullptr, QUOTING_STYLE_OPTION},
    {"recursive", no_argument, nullptr, 'R'},
    {"format", required_argument, nullptr, FORMAT_OPTION},
    {"show-control-chars", no_argument, nullptr, SHOW_CONTROL_CHARS_OPTION},
    {"sort", required_argument, nullptr, SORT_OPTION},
    {"tabsize", required_argument, nullptr, 'T'},
    {"time", required_argument, nullptr, TIME_OPTION},
    {"time-style", required_argument, nullptr, TIME_STYLE_OPTION},
    {"color", optional_argument, nullptr, COLOR_OPTION},
    {"hyperlink", optional_argument, nullptr, HYPERLINK_OPTION},
    {"block-size", required_argument, nullptr, BLOCK_SIZE_OPTION},
    {"context", no_argument, nullptr, 'Z'},
    {"author", no_argument, nullptr, AUTHOR_OPTION},
    {"help", no_argument, nullptr, GETOPT_HELP_CHAR},
    {"version", no_argument, nullptr, GETOPT_VERSION_CHAR},
    {nullptr, 0, nullptr, 0}};

// Words and values are paired by position here and in the tables below: "vertical" is at index 5,
// and so is many_per_line. Insert or remove in both arrays together. The closing null ends the
// search and has no counterpart among the values.
char const *const format_args[] = {"verbose", "long", "commas", "horizontal", "across",
                                   "vertical", "single-column", nullptr};
enum format const format_types[] = {long_format, long_format, with_commas, horizontal,
                                    horizontal, many_per_line, one_per_line};

// Sorting by name has no word; it is the order set_personality_defaults chooses, and it stays
// unless an option picks another.
char const *const sort_args[] = {"none", "time", "size", "extension", "version", nullptr};
enum sort_type const sort_types[] = {sort_none, sort_time, sort_size, sort_extension,
                                     sort_version};

char const *const time_args[] = {"atime", "access", "use", "ctime", "status", nullptr};
enum time_type const time_types[] = {time_atime, time_atime, time_atime, time_ctime, time_ctime};

// Three spellings for each of the three meanings, in the same order as when_types.
char const *const when_args[] = {"always", "yes", "force", "never", "no", "none",
                                 "auto", "tty", "if-tty", nullptr};
enum when_type const when_types[] = {when_always, when_always, when_always,
                                     when_never,  when_never,  when_never,
                                     when_if_tty, when_if_tty, when_if_tty};

char const *const indicator_style_args[] = {"none", "slash", "file-type", "classify", nullptr};
enum indicator_style const indicator_style_types[] = {none, slash, file_type, classify};

// Besides being matched by decide_time_style, this list is printed by bad_time_style, so a new
// word shows up in the error text by itself, but it still needs a value in time_style_types and a
// case in the switch.
char const *const time_style_args[] = {"full-iso", "long-iso", "iso", "locale", nullptr};
enum time_style const time_style_types[] = {full_iso_time_style, long_iso_time_style,
                                            iso_time_style, locale_time_style};

char const *program_command_name() {
  switch (tave_mode) {
    case 1: return "tave";
    case 2: return "tavec";
    default: return "tavex";
  }
}

// Pushes onto the front of the list, so patterns end up in the reverse of their order on the
// command line. The text is not copied: callers pass string literals or optarg, which points into
// argv, and both last as long as the process.
void add_pattern(ignore_pattern **list, char const *pattern) {
  auto *p = static_cast<ignore_pattern *>(tessu::xmalloc(sizeof(ignore_pattern)));
  p->pattern = pattern;
  p->next = *list;
  *list = p;
}

// Decodes the word of --quoting-style. argmatch_die is the handler for a bad word, unlike the
// QUOTING_STYLE variable, where read_environment merely warns. The test for a negative index keeps
// the table access in range and falls back to the first style.
enum tessu::quoting_style quoting_style_from_word(char const *context, char const *arg) {
  ptrdiff_t i = tessu::xargmatch_internal(context, arg, tessu::quoting_style_args,
                                          tessu::quoting_style_vals,
                                          sizeof tessu::quoting_style_vals[0], tessu::argmatch_die);
  return tessu::quoting_style_vals[i < 0 ? 0 : i];
}

// isatty gives 0 on failure as well, so a closed standard output counts as not being a terminal.
bool stdout_is_tty() { return isatty(STDOUT_FILENO) == 1; }

// Defaults of the personality, then the settings every run starts from.
void set_personality_defaults() {
  // A null options pointer makes set_quoting_style change the library's default options. Later
  // calls with nullptr change the same object, and make_quoting_options copies it at the end.
  tessu::quoting_options *defaults = nullptr;
  switch (tave_mode) {
    case 1:
      if (stdout_is_tty()) {
        format = many_per_line;
        tessu::set_quoting_style(defaults, tessu::shell_escape_quoting_style);
        qmark_funny_chars = true;
      } else {
        // No quoting style is set on this path, so the library's own default stays in force when
        // the output goes to a file or pipe.
        format = one_per_line;
        qmark_funny_chars = false;
      }
      break;
    case 2:
      format = many_per_line;
      tessu::set_quoting_style(defaults, tessu::escape_quoting_style);
      qmark_funny_chars = false;
      break;
    case 3:
      format = long_format;
      tessu::set_quoting_style(defaults, tessu::escape_quoting_style);
      qmark_funny_chars = false;
      break;
    default:
      abort();
  }
  // These are starting values for the options to override. Settings missing from this list, such
  // as print_owner, print_group, offmark and output_block_size, rely on the initial values of
  // their definitions, so calling decode_switches twice would not start afresh.
  time_type = time_mtime;
  sort_type = sort_name;
  sort_reverse = false;
  numeric_ids = false;
  print_block_size = false;
  indicator_style = none;
  print_inode = false;
  dereference = DEREF_UNDEFINED;
  recursive = false;
  immediate_dirs = false;
  ignore_mode = IGNORE_DEFAULT;
  ignore_patterns = nullptr;
  hide_patterns = nullptr;
  print_scontext = false;
}

// Runs after the personality defaults and before the option loop, so that a variable beats a
// default and an option beats a variable. Bad values get a warning and are skipped: error with
// status 0 returns to the caller.
void read_environment() {
  if (char const *q_style = getenv("QUOTING_STYLE")) {
    ptrdiff_t i = tessu::argmatch(q_style, tessu::quoting_style_args, tessu::quoting_style_vals,
                                  sizeof tessu::quoting_style_vals[0]);
    if (0 <= i)
      tessu::set_quoting_style(nullptr, tessu::quoting_style_vals[i]);
    else
      tessu::error(0, 0, _("ignoring invalid value of environment variable QUOTING_STYLE: %s"),
                   tessu::quote(q_style));
  }

  // Three sources in rising priority: 80, then COLUMNS, then the terminal itself. An empty COLUMNS
  // is skipped quietly, and a bad one leaves 80 because set_line_length does not touch line_length
  // on failure.
  line_length = 80;
  char const *p = getenv("COLUMNS");
  if (p && *p && !set_line_length(p))
    tessu::error(0, 0, _("ignoring invalid width in environment variable COLUMNS: %s"),
                 tessu::quote(p));

  // With COLUMNS=100 on a terminal 120 columns wide the result is 120; with output to a pipe the
  // ioctl fails and 100 stays. A terminal that reports 0 columns does not know its width and is
  // ignored.
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != -1 && 0 < ws.ws_col) line_length = ws.ws_col;

  // Base 0 lets the number be decimal, octal or hexadecimal, so 010 means 8. Unlike COLUMNS, an
  // empty TABSIZE is not skipped but goes through the parser.
  tabsize = 8;
  p = getenv("TABSIZE");
  if (p) {
    unsigned long tmp;
    if (tessu::xstrtoul(p, nullptr, 0, &tmp, nullptr) == tessu::LONGINT_OK)
      tabsize = tmp;
    else
      tessu::error(0, 0, _("ignoring invalid tab size in environment variable TABSIZE: %s"),
                   tessu::quote(p));
  }
}

// Whether a --color/--hyperlink argument turns the feature on.
bool when_is_on(char const *context, char const *arg) {
  // Both options take an optional argument, and getopt_long leaves optarg null when it is absent;
  // a bare --color therefore means "always". With "auto" the answer depends on standard output:
  // true on a terminal, false into a pipe.
  enum when_type w = arg ? tessu::xargmatch(context, arg, when_args, when_types) : when_always;
  return w == when_always || (w == when_if_tty && stdout_is_tty());
}

// `res` is the negative result of argmatch, from which argmatch_invalid tells an unknown word from
// an ambiguous one. The valid forms are printed by hand because the word table holds neither the
// "posix-" prefix nor the +FORMAT form.
[[noreturn]] void bad_time_style(char const *style, ptrdiff_t res) {
  tessu::argmatch_invalid(_("time style"), style, res);
  fputs(_("Valid arguments are:\n"), stderr);
  for (char const *const *p = time_style_args; *p; p++)
    fprintf(stderr, _("  - [posix-]%s\n"), *p);
  fputs(_("  - +FORMAT (e.g., +%H:%M) for a 'date'-style format\n"), stderr);
  usage(TAVE_FAILURE);
}

bool is_posix_locale_name(char const *name) {
  return strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0;
}

// Settles long_time_format, where element 0 is for older files and element 1 for recent ones. The
// option beats TIME_STYLE, which beats "locale". Called for the long format alone, so a bad
// TIME_STYLE does not disturb other layouts.
void decide_time_style(char const *time_style_option) {
  char const *style = time_style_option;
  if (!style) style = getenv("TIME_STYLE");
  if (!style) style = "locale";

  // In the C or POSIX time locale a "posix-" style is dropped: the function returns with the
  // formats as they were and without calling abformat_init. Elsewhere the six characters are
  // skipped, so "posix-long-iso" becomes "long-iso"; the loop also strips a repeated prefix.
  while (strncmp(style, "posix-", 6) == 0) {
    if (is_posix_locale_name(setlocale(LC_TIME, nullptr))) return;
    style += 6;
  }

  if (*style == '+') {
    // The copy lets the newline be overwritten without changing argv or the environment. It must
    // not be freed, because long_time_format keeps pointing into it.
    char *fmt = tessu::xstrdup(style + 1);
    char *nl = strchr(fmt, '\n');
    // "+%Y<newline>%H:%M" is cut at the newline into "%Y" for older files and "%H:%M" for recent
    // ones. A second newline is fatal, as error with a nonzero status exits. Without a newline
    // both elements share one format.
    if (nl) {
      if (strchr(nl + 1, '\n'))
        tessu::error(TAVE_FAILURE, 0, _("invalid time style format %s"), tessu::quote(fmt));
      *nl = '\0';
      long_time_format[0] = fmt;
      long_time_format[1] = nl + 1;
    } else {
      long_time_format[0] = long_time_format[1] = fmt;
    }
  } else {
    // argmatch accepts unambiguous abbreviations: "full" selects full-iso, while "lo" fits both
    // long-iso and locale and ends in bad_time_style.
    ptrdiff_t res = tessu::argmatch(style, time_style_args, time_style_types,
                                    sizeof time_style_types[0]);
    if (res < 0) bad_time_style(style, res);
    switch (time_style_types[res]) {
      case full_iso_time_style:
        long_time_format[0] = long_time_format[1] = "%Y-%m-%d %H:%M:%S.%N %z";
        break;
      case long_iso_time_style:
        long_time_format[0] = long_time_format[1] = "%Y-%m-%d %H:%M";
        break;
      case iso_time_style:
        // The trailing space makes both forms 11 characters wide, as in "2001-02-03 " and "02-03
        // 04:05", so the names after them stay aligned.
        long_time_format[0] = "%Y-%m-%d ";
        long_time_format[1] = "%m-%d %H:%M";
        break;
      case locale_time_style:
        // The present formats serve as message keys, looked up in the LC_TIME catalogue rather
        // than that of LC_MESSAGES, so the layout follows the locale of times. `f` is a reference,
        // so the array elements themselves are replaced; dcgettext returns the key unchanged when
        // there is no translation.
        if (!is_posix_locale_name(setlocale(LC_TIME, nullptr)))
          for (char const *&f : long_time_format) f = dcgettext(PACKAGE, f, LC_TIME);
        break;
    }
  }
  abformat_init();
}

// Takes copies of the default quoting options, one for file names and one for directory headers.
// It has to run after the option loop: a later change to the defaults would not reach the copies.
void make_quoting_options() {
  filename_quoting_options = tessu::clone_quoting_options(nullptr);
  if (tessu::get_quoting_style(filename_quoting_options) == tessu::escape_quoting_style)
    tessu::set_char_quoting(filename_quoting_options, ' ', 1);
  if (file_type <= indicator_style)
    for (char const *p = &"*=>@|"[indicator_style - file_type]; *p; p++)
      tessu::set_char_quoting(filename_quoting_options, *p, 1);
  dirname_quoting_options = tessu::clone_quoting_options(nullptr);
  // A directory header ends in a colon, so a colon inside the name is quoted to keep the two
  // apart.
  tessu::set_char_quoting(dirname_quoting_options, ':', 1);
}

}  // namespace

// Serves both COLUMNS and -w; the caller decides whether false means a warning or a fatal error.
// The empty suffix list rejects input such as "80k". Zero is valid and stands for no limit.
bool set_line_length(char const *spec) {
  uintmax_t val;
  switch (tessu::xstrtoumax(spec, nullptr, 0, &val, "")) {
    case tessu::LONGINT_OK:
      // Clamps rather than truncates where uintmax_t is wider than size_t. A number too large even
      // for uintmax_t is treated the same way below, as a very wide line instead of an error.
      line_length = val < SIZE_MAX ? static_cast<size_t>(val) : SIZE_MAX;
      return true;
    case tessu::LONGINT_OVERFLOW:
      line_length = SIZE_MAX;
      return true;
    default:
      return false;
  }
}

// Works in three steps: defaults, environment, then options from left to right, where a later
// option generally overrides an earlier one. Settings that depend on each other are settled after
// the loop, when the final values are known, so for those the order of the options does not
// matter.
int decode_switches(int argc, char **argv) {
  char const *time_style_option = nullptr;
  // Tells a sort order the user asked for from the default one, for the -c and -u rule after the
  // loop. A new option that sets sort_type must set this as well, or that rule may replace its
  // choice.
  bool sort_type_specified = false;
  bool kibibytes_specified = false;

  set_personality_defaults();
  read_environment();

  for (;;) {
    // Receives the index of a long option in long_options and stays -1 for a short one. It is
    // reset on every round so that no index is left over from the option before.
    int oi = -1;
    int c = getopt_long(argc, argv, short_options, long_options, &oi);
    if (c == -1) break;
    switch (c) {
      case 'a': ignore_mode = IGNORE_MINIMAL; break;
      case 'b': tessu::set_quoting_style(nullptr, tessu::escape_quoting_style); break;
      case 'c': time_type = time_ctime; break;
      case 'd': immediate_dirs = true; break;
      case 'D': offmark = true; break;
      // Acts on what came before it: in "-lf" the long format is dropped, in "-fl" the l comes
      // later and brings it back. Layouts other than the long one are kept, and the replacement
      // depends on the terminal as in the first personality.
      case 'f':
        ignore_mode = IGNORE_MINIMAL;
        sort_type = sort_none;
        sort_type_specified = true;
        if (format == long_format) format = stdout_is_tty() ? many_per_line : one_per_line;
        print_block_size = false;
        print_with_color = false;
        print_hyperlink = false;
        break;
      case FILE_TYPE_INDICATOR_OPTION: indicator_style = file_type; break;
      // -g and -o each remove one column, so "-go" leaves out both owner and group. No option in
      // this loop turns a column on again.
      case 'g':
        format = long_format;
        print_owner = false;
        break;
      case 'h':
        // --si differs from this by leaving out human_base_1024, which makes the units powers of
        // 1000.
        file_human_output_opts = human_output_opts =
            tessu::human_autoscale | tessu::human_SI | tessu::human_base_1024;
        // Being nonzero, this block size also makes the code after the loop skip the environment
        // variables and -k.
        file_output_block_size = output_block_size = 1;
        break;
      case 'i': print_inode = true; break;
      // Just noted here, because it takes effect only when no option has set a block size; see the
      // end of the function.
      case 'k': kibibytes_specified = true; break;
      case 'l': format = long_format; break;
      case 'm': format = with_commas; break;
      case 'n':
        numeric_ids = true;
        format = long_format;
        break;
      case 'o':
        format = long_format;
        print_group = false;
        break;
      case 'p': indicator_style = slash; break;
      case 'q': qmark_funny_chars = true; break;
      case 'r': sort_reverse = true; break;
      case 's': print_block_size = true; break;
      case 't':
        sort_type = sort_time;
        sort_type_specified = true;
        break;
      case 'u': time_type = time_atime; break;
      case 'v':
        sort_type = sort_version;
        sort_type_specified = true;
        break;
      case 'w':
        if (!set_line_length(optarg))
          tessu::error(TAVE_FAILURE, 0, "%s: %s", _("invalid line width"), tessu::quote(optarg));
        break;
      case 'x': format = horizontal; break;
      case 'A':
        // The test keeps -A from undoing an earlier -a. As -a assigns without a test, "-aA" and
        // "-Aa" both show . and .. too.
        if (ignore_mode == IGNORE_DEFAULT) ignore_mode = IGNORE_DOT_AND_DOTDOT;
        break;
      case 'B':
        // Two patterns, because under the shell's rule for leading periods "*~" does not match a
        // hidden name such as ".x~"; the second one covers those.
        add_pattern(&ignore_patterns, "*~");
        add_pattern(&ignore_patterns, ".*~");
        break;
      case 'C': format = many_per_line; break;
      case 'F': indicator_style = classify; break;
      case 'G': print_group = false; break;
      case 'H': dereference = DEREF_COMMAND_LINE_ARGUMENTS; break;
      case DEREFERENCE_COMMAND_LINE_SYMLINK_TO_DIR_OPTION:
        dereference = DEREF_COMMAND_LINE_SYMLINK_TO_DIR;
        break;
      case 'I': add_pattern(&ignore_patterns, optarg); break;
      case 'L': dereference = DEREF_ALWAYS; break;
      case 'N': tessu::set_quoting_style(nullptr, tessu::literal_quoting_style); break;
      case 'Q': tessu::set_quoting_style(nullptr, tessu::c_quoting_style); break;
      case 'R': recursive = true; break;
      case 'S':
        sort_type = sort_size;
        sort_type_specified = true;
        break;
      case 'T':
        // Accepts 0 to SIZE_MAX without suffixes. On bad input it prints the message and exits
        // with the given status, so tabsize is not assigned.
        tabsize = tessu::xnumtoumax(optarg, 0, 0, SIZE_MAX, "", _("invalid tab size"),
                                    TAVE_FAILURE);
        break;
      case 'U':
        sort_type = sort_none;
        sort_type_specified = true;
        break;
      case 'X':
        sort_type = sort_extension;
        sort_type_specified = true;
        break;
      case '1':
        // The long format already has one line per file and is kept, so "-l1" and "-1l" give the
        // same layout, whereas "-C1" changes to a single column.
        if (format != long_format) format = one_per_line;
        break;
      case AUTHOR_OPTION: print_author = true; break;
      case HIDE_OPTION: add_pattern(&hide_patterns, optarg); break;
      case SORT_OPTION:
        sort_type = tessu::xargmatch("--sort", optarg, sort_args, sort_types);
        sort_type_specified = true;
        break;
      case GROUP_DIRECTORIES_FIRST_OPTION: directories_first = true; break;
      case TIME_OPTION:
        time_type = tessu::xargmatch("--time", optarg, time_args, time_types);
        break;
      case FORMAT_OPTION:
        format = tessu::xargmatch("--format", optarg, format_args, format_types);
        break;
      case FULL_TIME_OPTION:
        format = long_format;
        // Stored like an argument of --time-style, so the later of the two options wins.
        time_style_option = "full-iso";
        break;
      case COLOR_OPTION:
        print_with_color = when_is_on("--color", optarg);
        // Replaces a -T given earlier, while a -T that follows sets the tab size again.
        if (print_with_color) tabsize = 0;
        break;
      case HYPERLINK_OPTION: print_hyperlink = when_is_on("--hyperlink", optarg); break;
      case INDICATOR_STYLE_OPTION:
        indicator_style = tessu::xargmatch("--indicator-style", optarg, indicator_style_args,
                                           indicator_style_types);
        break;
      case QUOTING_STYLE_OPTION:
        tessu::set_quoting_style(nullptr, quoting_style_from_word("--quoting-style", optarg));
        break;
      case TIME_STYLE_OPTION: time_style_option = optarg; break;
      case SHOW_CONTROL_CHARS_OPTION: qmark_funny_chars = false; break;
      case BLOCK_SIZE_OPTION: {
        // human_options writes both the format flags and the unit. A bad SIZE ends the process in
        // xstrtol_fatal, which uses `oi` to name the option, so the values copied to the file-size
        // settings below are good ones.
        tessu::strtol_error e =
            tessu::human_options(optarg, &human_output_opts, &output_block_size);
        if (e != tessu::LONGINT_OK) tessu::xstrtol_fatal(e, oi, 0, long_options, optarg);
        file_human_output_opts = human_output_opts;
        file_output_block_size = output_block_size;
        break;
      }
      case SI_OPTION:
        file_human_output_opts = human_output_opts = tessu::human_autoscale | tessu::human_SI;
        file_output_block_size = output_block_size = 1;
        break;
      case 'Z': print_scontext = true; break;
      case GETOPT_HELP_CHAR: usage(EXIT_SUCCESS);
      case GETOPT_VERSION_CHAR:
        // The list of authors is variadic and ends at a null pointer; the cast gives that end mark
        // the char pointer type the callee reads.
        tessu::version_etc(stdout, program_command_name(), PACKAGE_NAME, tessu::Version,
                           TESSU_AUTHOR_1, TESSU_AUTHOR_2, static_cast<char *>(nullptr));
        exit(EXIT_SUCCESS);
      // For an unknown option or a missing argument getopt_long has already printed its own
      // message, so only the hint is left to add.
      default: usage(TAVE_FAILURE);
    }
  }

  // Zero means that none of -h, --si and --block-size was given. human_options looks at BLOCK_SIZE
  // itself when its argument is null, so TAVE_BLOCK_SIZE takes precedence over it.
  if (!output_block_size) {
    char const *tave_block_size = getenv("TAVE_BLOCK_SIZE");
    tessu::human_options(tave_block_size, &human_output_opts, &output_block_size);
    // File sizes follow the block unit only if one of these variables was set; otherwise just the
    // block counts get the default unit and sizes keep their own.
    if (tave_block_size || getenv("BLOCK_SIZE")) {
      file_human_output_opts = human_output_opts;
      file_output_block_size = output_block_size;
    }
    // Changes block counts but not file sizes: with BLOCK_SIZE=1M and -k, sizes are in mebibytes
    // and blocks in units of 1024 bytes.
    if (kibibytes_specified) {
      human_output_opts = 0;
      output_block_size = 1024;
    }
  }

  // A third of the width, rounded up: 80 gives 26 + 1 = 27, 81 gives 27 and 0 gives 0. Adding 2
  // before dividing would wrap around for a width of SIZE_MAX.
  max_idx = line_length / 3 + (line_length % 3 != 0);

  enum tessu::quoting_style qs = tessu::get_quoting_style(nullptr);
  // These three styles quote only the names that need it, so quoted and plain names can stand in
  // one column. Comma and single-column layouts have nothing to align, and neither has an
  // unlimited width, except in the long format.
  align_variable_outer_quotes =
      format != with_commas && format != one_per_line && (line_length || format == long_format) &&
      (qs == tessu::shell_quoting_style || qs == tessu::shell_escape_quoting_style ||
       qs == tessu::c_maybe_quoting_style);

  make_quoting_options();

  // Name offsets are meant for the long format without hyperlinks; in any other case -D is dropped
  // silently. Testing after the loop makes "-Dl" and "-lD" equal.
  if (offmark && (format != long_format || print_hyperlink)) offmark = false;

  // Plain "-c" sorts by the status-change time, "-lc" shows that time but sorts by name, and
  // "-ltc" does both. An explicit order is kept, so "-cU" stays unsorted.
  if ((time_type == time_ctime || time_type == time_atime) && !sort_type_specified &&
      format != long_format)
    sort_type = sort_time;

  if (format == long_format) decide_time_style(time_style_option);

  // getopt_long has by now moved the operands behind the options, unless POSIXLY_CORRECT stopped
  // it at the first operand, so they are argv[optind] up to argv[argc - 1].
  return optind;
}

}  // namespace tave

namespace tave {

void usage(int status) {
  if (status != EXIT_SUCCESS) {
    tessu::emit_try_help();
    exit(status);
  }
  // The English text is the lookup key of its translation, so changing a word in one of these
  // messages makes that whole message appear in English until the catalogues are updated.
  printf(_("Usage: %s [OPTION]... [FILE]...\n"), tessu::program_name);
  fputs(_("List the named FILEs, or the current directory when none is named; a directory\n"
          "is shown by its entries. Entries are sorted alphabetically unless one of\n"
          "-cftuvSUX or --sort chooses another order.\n"),
        stdout);
  tessu::emit_mandatory_arg_note();
  fputs(_("  -a, --all                  show every entry, . and .. included\n"
          "  -A, --almost-all           show entries starting with . but not . and ..\n"
          "      --author               add the author column to the long format\n"
          "  -b, --escape               write unprintable bytes of names as C escapes\n"
          "      --block-size=SIZE      count sizes and blocks in units of SIZE (see below)\n"
          "  -B, --ignore-backups       leave out entries whose names end in ~\n"),
        stdout);
  fputs(_("  -c                         use the status-change time: shown by -l, and the\n"
          "                             sort key (newest first) without -l or with -t\n"
          "  -C                         fill columns from top to bottom\n"
          "      --color[=WHEN]         colour names by the kind of file WHEN (see below)\n"
          "  -d, --directory            show directories as entries, not their contents\n"
          "  -D, --offmark              with -l, end with the byte offsets of the names\n"),
        stdout);
  fputs(_("  -f                         every entry, unsorted; no -l, -s, colour or links\n"
          "  -F, --classify             mark each name with its kind, one of */=>@|\n"
          "      --file-type            the same marks, leaving out '*'\n"
          "      --format=WORD          layout WORD: across or horizontal (-x),\n"
          "                             commas (-m), long or verbose (-l),\n"
          "                             single-column (-1), vertical (-C)\n"
          "      --full-time            -l with --time-style=full-iso\n"),
        stdout);
  fputs(_("  -g                         -l without the owner column\n"
          "      --group-directories-first\n"
          "                             put directories before the other files\n"
          "  -G, --no-group             leave out the group column\n"
          "  -h, --human-readable       show sizes with units, such as 5K, 20M or 3G\n"
          "      --si                   the same in powers of 1000 instead of 1024\n"),
        stdout);
  fputs(_("  -H, --dereference-command-line\n"
          "                             follow symbolic links named as operands\n"
          "      --dereference-command-line-symlink-to-dir\n"
          "                             follow the operand links that lead to directories\n"
          "      --hide=PATTERN         leave out entries matching the shell PATTERN,\n"
          "                             unless -a or -A is given\n"
          "      --hyperlink[=WHEN]     make the names terminal hyperlinks WHEN\n"),
        stdout);
  fputs(_("  -i, --inode                show the inode number of each file\n"
          "  -I, --ignore=PATTERN       leave out entries matching the shell PATTERN\n"
          "      --indicator-style=WORD mark names in style WORD: none (the default),\n"
          "                             slash (-p), file-type (--file-type), classify (-F)\n"
          "  -k, --kibibytes            count the blocks of -s and of totals in 1024 bytes\n"),
        stdout);
  fputs(_("  -l                         long format: one line of details per file\n"
          "  -L, --dereference          describe what symbolic links lead to, not the links\n"
          "  -m                         names separated by commas, filling each line\n"
          "  -n, --numeric-uid-gid      -l with owners and groups as numbers\n"
          "  -N, --literal              write names as they are, without quoting\n"
          "  -o                         -l without the group column\n"
          "  -p                         add / after the names of directories\n"),
        stdout);
  fputs(_("  -q, --hide-control-chars   show unprintable characters as ?\n"
          "      --show-control-chars   write unprintable characters unchanged\n"
          "  -Q, --quote-name           put names in double quotes, with C escapes\n"
          "      --quoting-style=WORD   quote names in style WORD: literal, locale, shell,\n"
          "                             shell-always, shell-escape, shell-escape-always,\n"
          "                             c, c-maybe, escape, clocale (wins over the\n"
          "                             QUOTING_STYLE environment variable)\n"),
        stdout);
  fputs(_("  -r, --reverse              reverse the order of the sort\n"
          "  -R, --recursive            list every subdirectory below the directories too\n"
          "  -s, --size                 show the blocks allocated to each file\n"
          "  -S                         sort by size, largest first\n"
          "      --sort=WORD            sort by WORD: none (-U), size (-S), time (-t),\n"
          "                             version (-v), extension (-X)\n"),
        stdout);
  fputs(_("  -t                         sort by time, newest first (see --time)\n"
          "  -T, --tabsize=COLS         tab stops every COLS columns instead of 8\n"
          "      --time=WORD            the time shown by -l and used by the time sort:\n"
          "                             atime, access or use (-u); ctime or status (-c)\n"
          "      --time-style=TIME_STYLE\n"
          "                             how -l writes times (see TIME_STYLE below)\n"),
        stdout);
  fputs(_("  -u                         use the access time: shown by -l, and the sort\n"
          "                             key (newest first) without -l or with -t\n"
          "  -U                         keep the order in which the directory holds entries\n"
          "  -v                         sort numbers inside names by their value\n"
          "  -w, --width=COLS           lines of COLS columns; 0 means no limit\n"
          "  -x                         fill rows from left to right\n"
          "  -X                         sort by the extension of the names\n"
          "  -Z, --context              show the security context of each file\n"
          "  -1                         one name per line\n"),
        stdout);
  // The argument is a variable rather than a literal, so the tools that collect messages cannot
  // find the text here; it has to be marked where it is defined.
  fputs(_(tessu::HELP_OPTION_DESCRIPTION), stdout);
  fputs(_(tessu::VERSION_OPTION_DESCRIPTION), stdout);
  tessu::emit_size_note();
  // The order of the two formats has to agree with decide_time_style, which puts the part before
  // the newline into element 0.
  fputs(_("\n"
          "TIME_STYLE is full-iso, long-iso, iso, locale or +FORMAT, where FORMAT holds\n"
          "the directives of strftime. A FORMAT of FORMAT1<newline>FORMAT2 writes older\n"
          "files' times by FORMAT1 and recent ones by FORMAT2. A style that starts with\n"
          "'posix-' counts only outside the C and POSIX locales. Without --time-style the\n"
          "TIME_STYLE environment variable chooses the style.\n"),
        stdout);
  // Lists one spelling for each meaning; when_args also accepts synonyms such as "yes", "tty" and
  // "none".
  fputs(_("\n"
          "WHEN is always (also when it is left out), auto or never.\n"
          "\n"
          "Names are not coloured unless asked for, and --color=never keeps them plain;\n"
          "--color=auto colours them only when standard output is a terminal. The colours\n"
          "come from the TAVE_COLORS environment variable, which the tinto command sets.\n"),
        stdout);
  fputs(_("\n"
          "Exit status:\n"
          " 0  if OK,\n"
          " 1  if minor problems (e.g., cannot access subdirectory),\n"
          " 2  if serious trouble (e.g., cannot access command-line argument).\n"),
        stdout);
  tessu::emit_ancillary_info(program_command_name());
  // Every other status has left at the top, so this is EXIT_SUCCESS. exit flushes the buffered
  // help text and runs the at-exit handlers.
  exit(status);
}

}  // namespace tave
