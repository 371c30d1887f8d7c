// Display width of byte strings: how many terminal columns a text occupies in the current
// locale. Column computations of the lister go through here, never through byte counts.
// The answer depends only on the locale's character classification, not on any terminal.
#pragma once

#include <stddef.h>

namespace tessu {

// Flags of the width functions.
enum {
  WIDTH_REJECT_INVALID = 1,      // an invalid or incomplete sequence makes the result -1
  WIDTH_REJECT_UNPRINTABLE = 2,  // an unprintable character makes the result -1
};

// Columns taken by the first `nbytes` bytes of `string` (NUL bytes included; the text need
// not be terminated). Without flags, invalid bytes count 1 column, control characters 0 and
// other unprintable characters 1; the sum saturates at INT_MAX. Returns -1 only when a
// reject flag applies.
int mbsnwidth(char const *string, size_t nbytes, int flags);

// mbsnwidth over the NUL-terminated `string`.
int mbswidth(char const *string, int flags);

}  // namespace tessu
