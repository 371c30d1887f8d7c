// Placing a text in a field of a given number of columns: padding it with spaces on either
// side, or truncating it without ever splitting a multibyte character.
#pragma once

#include <stddef.h>

namespace tessu {

enum mbs_align_t { MBS_ALIGN_LEFT = 0, MBS_ALIGN_RIGHT = 1, MBS_ALIGN_CENTER = 2 };

// Flags of the alignment functions.
enum {
  MBA_UNIBYTE_FALLBACK = 1,  // text that cannot be converted is treated as single-byte text
  MBA_UNIBYTE_ONLY = 2,      // never convert: one byte is one column
  MBA_NO_LEFT_PAD = 4,       // no spaces before the text
  MBA_NO_RIGHT_PAD = 8,      // no spaces after the text
};

// Writes `src` aligned in a field of *width columns into the `dest_size`-byte `dest`, which is
// always NUL-terminated when dest_size is nonzero; output that does not fit is cut. On return
// *width holds the columns the (possibly truncated) text occupies, spaces excluded.
// Returns the bytes the complete result needs without its NUL (dest_size or more means `dest`
// was too small), or SIZE_MAX when `src` is invalid in the locale or memory ran out and
// MBA_UNIBYTE_FALLBACK was not given; nothing is written then.
size_t mbsalign(char const *src, char *dest, size_t dest_size, size_t *width, mbs_align_t align,
                int flags);

// Like mbsalign, into a new malloc'd buffer of exactly the needed size, owned by the caller.
// Returns null where mbsalign would fail or when memory runs out.
char *ambsalign(char const *src, size_t *width, mbs_align_t align, int flags);

}  // namespace tessu
