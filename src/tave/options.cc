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

enum { GETOPT_HELP_CHAR = -2, GETOPT_VERSION_CHAR = -3 };

char const short_options[] = "abcdfghiklmnopqrstuvw:xABCDFGHI:LNQRST:UXZ1";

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

char const *const format_args[] = {"verbose", "long", "commas", "horizontal", "across",
                                   "vertical", "single-column", nullptr};
enum format const format_types[] = {long_format, long_format, with_commas, horizontal,
                                    horizontal, many_per_line, one_per_line};

char const *const sort_args[] = {"none", "time", "size", "extension", "version", nullptr};
enum sort_type const sort_types[] = {sort_none, sort_time, sort_size, sort_extension,
                                     sort_version};

char const *const time_args[] = {"atime", "access", "use", "ctime", "status", nullptr};
enum time_type const time_types[] = {time_atime, time_atime, time_atime, time_ctime, time_ctime};

char const *const when_args[] = {"always", "yes", "force", "never", "no", "none",
                                 "auto", "tty", "if-tty", nullptr};
enum when_type const when_types[] = {when_always, when_always, when_always,
                                     when_never,  when_never,  when_never,
                                     when_if_tty, when_if_tty, when_if_tty};

char const *const indicator_style_args[] = {"none", "slash", "file-type", "classify", nullptr};
enum indicator_style const indicator_style_types[] = {none, slash, file_type, classify};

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

void add_pattern(ignore_pattern **list, char const *pattern) {
  auto *p = static_cast<ignore_pattern *>(tessu::xmalloc(sizeof(ignore_pattern)));
  p->pattern = pattern;
  p->next = *list;
  *list = p;
}

enum tessu::quoting_style quoting_style_from_word(char const *context, char const *arg) {
  ptrdiff_t i = tessu::xargmatch_internal(context, arg, tessu::quoting_style_args,
                                          tessu::quoting_style_vals,
                                          sizeof tessu::quoting_style_vals[0], tessu::argmatch_die);
  return tessu::quoting_style_vals[i < 0 ? 0 : i];
}

bool stdout_is_tty() { return isatty(STDOUT_FILENO) == 1; }

// Defaults of the personality, then the settings every run starts from.
void set_personality_defaults() {
  tessu::quoting_options *defaults = nullptr;
  switch (tave_mode) {
    case 1:
      if (stdout_is_tty()) {
        format = many_per_line;
        tessu::set_quoting_style(defaults, tessu::shell_escape_quoting_style);
        qmark_funny_chars = true;
      } else {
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

  line_length = 80;
  char const *p = getenv("COLUMNS");
  if (p && *p && !set_line_length(p))
    tessu::error(0, 0, _("ignoring invalid width in environment variable COLUMNS: %s"),
                 tessu::quote(p));

  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != -1 && 0 < ws.ws_col) line_length = ws.ws_col;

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
  enum when_type w = arg ? tessu::xargmatch(context, arg, when_args, when_types) : when_always;
  return w == when_always || (w == when_if_tty && stdout_is_tty());
}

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

void decide_time_style(char const *time_style_option) {
  char const *style = time_style_option;
  if (!style) style = getenv("TIME_STYLE");
  if (!style) style = "locale";

  while (strncmp(style, "posix-", 6) == 0) {
    if (is_posix_locale_name(setlocale(LC_TIME, nullptr))) return;
    style += 6;
  }

  if (*style == '+') {
    char *fmt = tessu::xstrdup(style + 1);
    char *nl = strchr(fmt, '\n');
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
        long_time_format[0] = "%Y-%m-%d ";
        long_time_format[1] = "%m-%d %H:%M";
        break;
      case locale_time_style:
        if (!is_posix_locale_name(setlocale(LC_TIME, nullptr)))
          for (char const *&f : long_time_format) f = dcgettext(PACKAGE, f, LC_TIME);
        break;
    }
  }
  abformat_init();
}

void make_quoting_options() {
  filename_quoting_options = tessu::clone_quoting_options(nullptr);
  if (tessu::get_quoting_style(filename_quoting_options) == tessu::escape_quoting_style)
    tessu::set_char_quoting(filename_quoting_options, ' ', 1);
  if (file_type <= indicator_style)
    for (char const *p = &"*=>@|"[indicator_style - file_type]; *p; p++)
      tessu::set_char_quoting(filename_quoting_options, *p, 1);
  dirname_quoting_options = tessu::clone_quoting_options(nullptr);
  tessu::set_char_quoting(dirname_quoting_options, ':', 1);
}

}  // namespace

bool set_line_length(char const *spec) {
  uintmax_t val;
  switch (tessu::xstrtoumax(spec, nullptr, 0, &val, "")) {
    case tessu::LONGINT_OK:
      line_length = val < SIZE_MAX ? static_cast<size_t>(val) : SIZE_MAX;
      return true;
    case tessu::LONGINT_OVERFLOW:
      line_length = SIZE_MAX;
      return true;
    default:
      return false;
  }
}

int decode_switches(int argc, char **argv) {
  char const *time_style_option = nullptr;
  bool sort_type_specified = false;
  bool kibibytes_specified = false;

  set_personality_defaults();
  read_environment();

  for (;;) {
    int oi = -1;
    int c = getopt_long(argc, argv, short_options, long_options, &oi);
    if (c == -1) break;
    switch (c) {
      case 'a': ignore_mode = IGNORE_MINIMAL; break;
      case 'b': tessu::set_quoting_style(nullptr, tessu::escape_quoting_style); break;
      case 'c': time_type = time_ctime; break;
      case 'd': immediate_dirs = true; break;
      case 'D': offmark = true; break;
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
      case 'g':
        format = long_format;
        print_owner = false;
        break;
      case 'h':
        file_human_output_opts = human_output_opts =
            tessu::human_autoscale | tessu::human_SI | tessu::human_base_1024;
        file_output_block_size = output_block_size = 1;
        break;
      case 'i': print_inode = true; break;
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
        if (ignore_mode == IGNORE_DEFAULT) ignore_mode = IGNORE_DOT_AND_DOTDOT;
        break;
      case 'B':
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
        time_style_option = "full-iso";
        break;
      case COLOR_OPTION:
        print_with_color = when_is_on("--color", optarg);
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
        tessu::version_etc(stdout, program_command_name(), PACKAGE_NAME, tessu::Version,
                           TESSU_AUTHOR_1, TESSU_AUTHOR_2, static_cast<char *>(nullptr));
        exit(EXIT_SUCCESS);
      default: usage(TAVE_FAILURE);
    }
  }

  if (!output_block_size) {
    char const *tave_block_size = getenv("TAVE_BLOCK_SIZE");
    tessu::human_options(tave_block_size, &human_output_opts, &output_block_size);
    if (tave_block_size || getenv("BLOCK_SIZE")) {
      file_human_output_opts = human_output_opts;
      file_output_block_size = output_block_size;
    }
    if (kibibytes_specified) {
      human_output_opts = 0;
      output_block_size = 1024;
    }
  }

  max_idx = line_length / 3 + (line_length % 3 != 0);

  enum tessu::quoting_style qs = tessu::get_quoting_style(nullptr);
  align_variable_outer_quotes =
      format != with_commas && format != one_per_line && (line_length || format == long_format) &&
      (qs == tessu::shell_quoting_style || qs == tessu::shell_escape_quoting_style ||
       qs == tessu::c_maybe_quoting_style);

  make_quoting_options();

  if (offmark && (format != long_format || print_hyperlink)) offmark = false;

  if ((time_type == time_ctime || time_type == time_atime) && !sort_type_specified &&
      format != long_format)
    sort_type = sort_time;

  if (format == long_format) decide_time_style(time_style_option);

  return optind;
}

}  // namespace tave

namespace tave {

void usage(int status) {
  if (status != EXIT_SUCCESS) {
    tessu::emit_try_help();
    exit(status);
  }
  printf(_("Usage: %s [OPTION]... [FILE]...\n"), tessu::program_name);
  fputs(_("List information about the FILEs (the current directory by default).\n"
          "Sort entries alphabetically if none of -cftuvSUX nor --sort is specified.\n"),
        stdout);
  tessu::emit_mandatory_arg_note();
  fputs(_("  -a, --all                  do not ignore entries starting with .\n"
          "  -A, --almost-all           do not list implied . and ..\n"
          "      --author               with -l, print the author of each file\n"
          "  -b, --escape               print C-style escapes for nongraphic characters\n"),
        stdout);
  fputs(_("      --block-size=SIZE      with -l, scale sizes by SIZE when printing them;\n"
          "                             e.g., '--block-size=M'; see SIZE format below\n"),
        stdout);
  fputs(_("  -B, --ignore-backups       do not list implied entries ending with ~\n"
          "  -c                         with -lt: sort by, and show, ctime (time of last\n"
          "                             change of file status information);\n"
          "                             with -l: show ctime and sort by name;\n"
          "                             otherwise: sort by ctime, newest first\n"),
        stdout);
  fputs(_("  -C                         list entries by columns\n"
          "      --color[=WHEN]         color the output WHEN; more info below\n"
          "  -d, --directory            list directories themselves, not their contents\n"
          "  -D, --offmark              with -l, append the byte offsets of every name\n"),
        stdout);
  fputs(_("  -f                         same as -a -U, and turn off -l, -s and --color\n"
          "  -F, --classify             append indicator (one of */=>@|) to entries\n"
          "      --file-type            likewise, except do not append '*'\n"
          "      --format=WORD          across -x, commas -m, horizontal -x, long -l,\n"
          "                             single-column -1, verbose -l, vertical -C\n"),
        stdout);
  fputs(_("      --full-time            like -l --time-style=full-iso\n"
          "  -g                         like -l, but do not list owner\n"
          "      --group-directories-first\n"
          "                             group directories before files\n"
          "  -G, --no-group             in a long listing, don't print group names\n"),
        stdout);
  fputs(_("  -h, --human-readable       with -l and -s, print sizes like 1K 234M 2G etc.\n"
          "      --si                   likewise, but use powers of 1000 not 1024\n"
          "  -H, --dereference-command-line\n"
          "                             follow symbolic links listed on the command line\n"
          "      --dereference-command-line-symlink-to-dir\n"
          "                             follow each command line symbolic link\n"
          "                             that points to a directory\n"),
        stdout);
  fputs(_("      --hide=PATTERN         do not list implied entries matching shell PATTERN\n"
          "                             (overridden by -a or -A)\n"
          "      --hyperlink[=WHEN]     hyperlink file names WHEN\n"),
        stdout);
  fputs(_("  -i, --inode                print the index number of each file\n"
          "  -I, --ignore=PATTERN       do not list implied entries matching shell PATTERN\n"
          "      --indicator-style=WORD\n"
          "                             append indicator with style WORD to entry names:\n"
          "                             none (default), slash (-p),\n"
          "                             file-type (--file-type), classify (-F)\n"),
        stdout);
  fputs(_("  -k, --kibibytes            default to 1024-byte blocks for file system usage;\n"
          "                             used only with -s and per directory totals\n"),
        stdout);
  fputs(_("  -l                         use a long listing format\n"
          "  -L, --dereference          when showing file information for a symbolic\n"
          "                             link, show information for the file the link\n"
          "                             references rather than for the link itself\n"
          "  -m                         fill width with a comma separated list of entries\n"),
        stdout);
  fputs(_("  -n, --numeric-uid-gid      like -l, but list numeric user and group IDs\n"
          "  -N, --literal              print entry names without quoting\n"
          "  -o                         like -l, but do not list group information\n"
          "  -p                         append / indicator to directories\n"),
        stdout);
  fputs(_("  -q, --hide-control-chars   print ? instead of nongraphic characters\n"
          "      --show-control-chars   show nongraphic characters as-is\n"
          "  -Q, --quote-name           enclose entry names in double quotes\n"
          "      --quoting-style=WORD   use quoting style WORD for entry names:\n"
          "                             literal, locale, shell, shell-always,\n"
          "                             shell-escape, shell-escape-always, c, c-maybe,\n"
          "                             escape, clocale (overrides QUOTING_STYLE)\n"),
        stdout);
  fputs(_("  -r, --reverse              reverse order while sorting\n"
          "  -R, --recursive            list subdirectories recursively\n"
          "  -s, --size                 print the allocated size of each file, in blocks\n"),
        stdout);
  fputs(_("  -S                         sort by file size, largest first\n"
          "      --sort=WORD            sort by WORD instead of name: none (-U), size (-S),\n"
          "                             time (-t), version (-v), extension (-X)\n"
          "  -t                         sort by time, newest first; see --time\n"
          "  -T, --tabsize=COLS         assume tab stops at each COLS instead of 8\n"),
        stdout);
  fputs(_("      --time=WORD            select which timestamp used to display or sort;\n"
          "                               access time (-u): atime, access, use;\n"
          "                               change time (-c): ctime, status;\n"
          "                             with -l, WORD determines which time to show;\n"
          "                             with --sort=time, sort by WORD (newest first)\n"),
        stdout);
  fputs(_("      --time-style=TIME_STYLE\n"
          "                             time/date format with -l; see TIME_STYLE below\n"),
        stdout);
  fputs(_("  -u                         with -lt: sort by, and show, access time;\n"
          "                             with -l: show access time and sort by name;\n"
          "                             otherwise: sort by access time, newest first\n"
          "  -U                         do not sort; list entries in directory order\n"
          "  -v                         natural sort of (version) numbers within text\n"),
        stdout);
  fputs(_("  -w, --width=COLS           set output width to COLS.  0 means no limit\n"
          "  -x                         list entries by lines instead of by columns\n"
          "  -X                         sort alphabetically by entry extension\n"
          "  -Z, --context              print any security context of each file\n"
          "  -1                         list one file per line\n"),
        stdout);
  fputs(_(tessu::HELP_OPTION_DESCRIPTION), stdout);
  fputs(_(tessu::VERSION_OPTION_DESCRIPTION), stdout);
  tessu::emit_size_note();
  fputs(_("\n"
          "The TIME_STYLE argument can be full-iso, long-iso, iso, locale, or +FORMAT.\n"
          "FORMAT is interpreted like in date(1).  If FORMAT is FORMAT1<newline>FORMAT2,\n"
          "then FORMAT1 applies to non-recent files and FORMAT2 to recent files.\n"
          "TIME_STYLE prefixed with 'posix-' takes effect only outside the POSIX locale.\n"
          "Also the TIME_STYLE environment variable sets the default style to use.\n"),
        stdout);
  fputs(_("\n"
          "The WHEN argument defaults to 'always' and can also be 'auto' or 'never'.\n"
          "\n"
          "Using color to distinguish file types is disabled both by default and\n"
          "with --color=never.  With --color=auto, color codes are output only\n"
          "if standard output is connected to a terminal.  The TAVE_COLORS\n"
          "environment variable can change the settings.  Use the tinto command to set it.\n"),
        stdout);
  fputs(_("\n"
          "Exit status:\n"
          " 0  if OK,\n"
          " 1  if minor problems (e.g., cannot access subdirectory),\n"
          " 2  if serious trouble (e.g., cannot access command-line argument).\n"),
        stdout);
  tessu::emit_ancillary_info(program_command_name());
  exit(status);
}

}  // namespace tave
