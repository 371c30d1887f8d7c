// Long-format lines: mode string, link count, owner, group, author, size or device
// numbers, time stamp and name with link target; the month-name table for time stamps;
// and the owner/group column widths the file table accumulates.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include "src/tave/files.h"

namespace tave {

// Writes one line for `f` without its newline.
void print_long_format(fileinfo const *f);

// Builds the padded month-name formats from long_time_format; call once after the time
// style is final. Leaves them unused when a month name does not fit.
void abformat_init();

// Display width of the owner or group column for an id (numeric when no name or -n).
int format_user_width(uid_t u);
int format_group_width(gid_t g);

}  // namespace tave
