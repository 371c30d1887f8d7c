// Time-stamp formatting: a strftime work-alike with nanoseconds (%N), explicit time-zone
// objects, the _ - 0 ^ # flags, field widths, and the numeric zones %z %:z %::z %:::z.
// Locale names and the locale's date and time forms are the platform's strftime's.
#pragma once

#include <stddef.h>
#include <time.h>

#include "lib/time_rz.h"

namespace tessu {

// Formats *tp by `format` into the `maxsize`-byte `s` and returns the bytes written without
// the NUL, which is always written when maxsize is nonzero. Returns 0 when the result and its
// NUL do not fit (a legitimately empty result also gives 0: callers that care pre-set s[0] to
// a nonzero marker). A null `s` writes nothing and returns the length. `tz` is used by %s;
// `ns` (0 to 999999999) by %N.
size_t nstrftime(char *s, size_t maxsize, char const *format, struct tm const *tp, timezone_t tz,
                 int ns);

}  // namespace tessu
