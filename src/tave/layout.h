// Writing the current table in the chosen format: one per line, columns filled down or
// across, a comma-separated stream, or long-format lines. Column records live until exit.
#pragma once

#include <stddef.h>

namespace tave {

// Writes sorted_file[0 .. cwd_n_used); requires at least one record.
void print_current_files();

// Number of columns for the current table, filling columns when by_columns, else rows.
size_t calculate_columns(bool by_columns);

// Names separated by `sep` and a blank, wrapped at line_length.
void print_with_separator(char sep);

// Writes blanks (and tabs when tabsize allows) to move from column `from` to `to`.
void indent(size_t from, size_t to);

}  // namespace tave
