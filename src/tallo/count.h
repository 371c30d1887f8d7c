// Counting one open input: picks the cheapest way to get the counts that were asked for (the
// file size, a newline scan, or a character scanner), writes the input's report line and
// adds to the totals.
#pragma once

#include <sys/types.h>

#include "src/tallo/tallo.h"

namespace tallo {

// Reads fd (not closed here) to its end, or takes its size from `status` when only bytes are
// wanted. `name` is the input's name in the report line (null: none); start_offset is 0 for a
// file opened by name and -1 when unknown (standard input). May fill in `status` when its
// stat_result is 1. Writes one report line even after a read error; returns false after a
// read error, which it reports.
bool count_file(int fd, char const *name, input_status *status, off_t start_offset);

}  // namespace tallo
