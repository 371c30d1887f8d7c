// Long-format lines: mode string with its access-list mark, link count, owner, group, author,
// security context, size or device numbers, time stamp, name and symbolic-link target, each
// padded to the column widths the file table accumulated. Also the time-stamp formats with
// month names padded to one width, so that later columns line up in every locale.
#pragma once

#include <stddef.h>
#include <sys/types.h>
#include <time.h>

#include "lib/time_rz.h"
#include "src/tave/files.h"

namespace tave {

// Room for one formatted time stamp; longer results fall back to the seconds count.
inline constexpr size_t TIME_STAMP_LEN_MAXIMUM = 1000;
inline constexpr size_t ABFORMAT_SIZE = 128;

// Writes one line for `f` without its newline; every byte outside escape sequences is counted
// in offmark_pos, and in offmark mode the name's range goes onto offmark_obstack.
void print_long_format(fileinfo const *f);

// Builds the formats with padded month names from long_time_format; call once after the time
// style is final. Leaves them unused (silently) when a month name contains '%' or the
// results do not fit their 128-byte slots.
void abformat_init();

// Formats *tm by the old (recent false) or recent format into buf; the result of nstrftime.
size_t align_nstrftime(char *buf, size_t size, bool recent, struct tm const *tm,
                       tessu::timezone_t tz, int ns);

// Columns of an old-format time stamp (of the Epoch), 0 when it cannot be formatted; cached.
int long_time_expected_width();

// Writes an owner-like field and a space: `name` left-aligned in `width` columns (never cut),
// or without a name `id` right-aligned.
void format_user_or_group(char const *name, unsigned long id, int width);
void format_user(uid_t u, int width, bool stat_ok);
void format_group(gid_t g, int width, bool stat_ok);

// Display width of `text` as mbswidth measures it, found without it for printable ASCII.
int text_width(char const *text);

// Display width of the owner or group column for an id (the number with -n or no name).
int format_user_width(uid_t u);
int format_group_width(gid_t g);

}  // namespace tave
