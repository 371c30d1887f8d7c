// Output order of the file table: fills sorted_file (declared in files.h) for cwd_n_used
// records by the sort key, reverse and directories-first settings. A collation failure
// falls back to byte comparison for the whole sort.
#pragma once

#include <stddef.h>

#include "src/tave/files.h"

namespace tave {

// Orders sorted_file for the current table; with sort_none it only sets up reading order.
// Grows sorted_file as needed (fatal when memory runs out).
void sort_files();

// Collation order of two names; records a failure and falls back to bytes.
int xstrcoll(char const *a, char const *b);

// Sorts the n pointers at base; at least n/2 scratch slots must follow them.
void mpsort(void const **base, size_t n, int (*cmp)(void const *, void const *));

}  // namespace tave
