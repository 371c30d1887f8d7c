// Storage and initial values of the lister's settings; see settings.h.
#include "src/tave/settings.h"

#include <limits>

namespace tave {

enum format format;
enum time_type time_type;
enum sort_type sort_type;
bool sort_reverse;
bool print_owner = true;
bool print_group = true;
bool print_author;
bool numeric_ids;
bool print_block_size;
int human_output_opts;
uintmax_t output_block_size;
int file_human_output_opts;
uintmax_t file_output_block_size = 1;
bool offmark;
enum indicator_style indicator_style;
bool print_with_color;
bool print_hyperlink;
bool print_inode;
enum Dereference_symlink dereference = DEREF_UNDEFINED;
bool recursive;
bool immediate_dirs;
bool directories_first;
enum ignore_mode_type ignore_mode;
ignore_pattern *ignore_patterns;
ignore_pattern *hide_patterns;
bool qmark_funny_chars;
bool print_scontext;
tessu::quoting_options *filename_quoting_options;
tessu::quoting_options *dirname_quoting_options;
bool align_variable_outer_quotes;
size_t line_length = 80;
size_t max_idx;
size_t tabsize = 8;
// The old-time default has two blanks before the year so that it lines up with "HH:MM".
char const *long_time_format[2] = {"%b %e  %Y", "%b %e %H:%M"};

bool format_needs_stat;
bool format_needs_type;
char *hostname;
tessu::timezone_t localtz;
struct timespec current_time = {std::numeric_limits<time_t>::min(), -1};

}  // namespace tave
