// Writing the current listing in the chosen format: long-format lines, one name per line,
// columns filled top to bottom or rows filled left to right, or a separator-joined stream
// wrapped at line_length. The column layouts pick, in one pass over the names, the largest
// number of columns whose total width stays below line_length. Widths come from
// length_of_file_name_and_frills, so what is measured is what names.h writes. Column records
// and the per-listing width cache only grow and live until exit; allocation failures and
// size overflows end the run through xalloc_die.
#pragma once

#include <stddef.h>

namespace tave {

// Writes sorted_file[0 .. cwd_n_used) in the current format.
// REQUIRES: at least one record.
void print_current_files();

// Number of columns (at least 1) for the current listing, filling columns top to bottom when
// by_columns, else rows left to right; leaves the chosen layout's column widths behind for
// the writers. REQUIRES: at least one record, line_length nonzero.
size_t calculate_columns(bool by_columns);

// The names separated by `sep` and a blank, or by `sep` and a newline where the next name
// would reach line_length (never with line_length 0); ends with a newline.
void print_with_separator(char sep);

// Writes blanks, and tabs where tabsize allows and a tab replaces at least two columns, to
// move from column `from` to column `to`.
void indent(size_t from, size_t to);

}  // namespace tave
