// The lister's process-wide settings and the run-wide state derived from them.
// Option decoding writes them once at start-up; every other module only reads them
// (the colour database reader may still switch colour off). Names follow the option
// table: one variable per setting, with the small enumerations that select behaviour.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include "lib/quotearg.h"
#include "lib/time_rz.h"

namespace tave {

// Fixed when the program is built: 1 tave, 2 tavec, 3 tavex. Defined by the personality file.
extern int const tave_mode;

enum format {
  long_format = 0,
  one_per_line = 1,
  many_per_line = 2,
  horizontal = 3,
  with_commas = 4
};

enum time_type { time_mtime = 0, time_ctime = 1, time_atime = 2, time_numtypes = 3 };

enum sort_type {
  sort_none = -1,
  sort_name = 0,
  sort_extension = 1,
  sort_size = 2,
  sort_version = 3,
  sort_time = 4,
  sort_numtypes = 5
};

enum indicator_style { none = 0, slash = 1, file_type = 2, classify = 3 };

enum when_type { when_never = 0, when_always = 1, when_if_tty = 2 };

enum Dereference_symlink {
  DEREF_UNDEFINED = 1,
  DEREF_NEVER = 2,
  DEREF_COMMAND_LINE_ARGUMENTS = 3,
  DEREF_COMMAND_LINE_SYMLINK_TO_DIR = 4,
  DEREF_ALWAYS = 5
};

enum time_style {
  full_iso_time_style = 0,
  long_iso_time_style = 1,
  iso_time_style = 2,
  locale_time_style = 3
};

// Which names beginning with "." are hidden.
enum ignore_mode_type { IGNORE_DEFAULT = 0, IGNORE_DOT_AND_DOTDOT = 1, IGNORE_MINIMAL = 2 };

// Exit statuses besides 0.
enum { TAVE_MINOR_PROBLEM = 1, TAVE_FAILURE = 2 };

// A shell pattern of -I/-B or --hide; `pattern` is not owned (argv or a constant).
struct ignore_pattern {
  char const *pattern;
  ignore_pattern *next;
};

// Settings chosen by options and the environment.
extern enum format format;
extern enum time_type time_type;
extern enum sort_type sort_type;
extern bool sort_reverse;
extern bool print_owner;
extern bool print_group;
extern bool print_author;
extern bool numeric_ids;
extern bool print_block_size;
extern int human_output_opts;
extern uintmax_t output_block_size;
extern int file_human_output_opts;
extern uintmax_t file_output_block_size;
extern bool offmark;
extern enum indicator_style indicator_style;
extern bool print_with_color;
extern bool print_hyperlink;
extern bool print_inode;
extern enum Dereference_symlink dereference;
extern bool recursive;
extern bool immediate_dirs;
extern bool directories_first;
extern enum ignore_mode_type ignore_mode;
extern ignore_pattern *ignore_patterns;
extern ignore_pattern *hide_patterns;
extern bool qmark_funny_chars;
extern bool print_scontext;
extern tessu::quoting_options *filename_quoting_options;
extern tessu::quoting_options *dirname_quoting_options;
extern bool align_variable_outer_quotes;
extern size_t line_length;
extern size_t max_idx;
extern size_t tabsize;
extern char const *long_time_format[2];

// Derived once the options are known.
extern bool format_needs_stat;
extern bool format_needs_type;
extern char *hostname;           // hyperlink host; null unless hyperlinks are on
extern tessu::timezone_t localtz;  // zone of TZ for every time stamp
// "Now" for the long format; its seconds stay at the smallest value until it is first read.
extern struct timespec current_time;

}  // namespace tave
