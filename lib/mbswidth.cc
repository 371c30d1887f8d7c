#include "lib/mbswidth.h"

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

namespace tessu {

// Printable ASCII other than '$', '@' and '`' is one column in every locale the suite
// supports; those three may be something else in a few legacy multibyte sets.
static bool is_basic(unsigned char c) {
  return (c >= 0x20 && c <= 0x7e) && c != '$' && c != '@' && c != '`';
}

static int add_saturating(int sum, int w) { return sum > INT_MAX - w ? INT_MAX : sum + w; }

static int single_byte_width(char const *p, char const *end, int flags) {
  int width = 0;
  for (; p < end; p++) {
    unsigned char c = *p;
    if (isprint(c)) {
      if (width == INT_MAX) return INT_MAX;
      width++;
    } else if (flags & WIDTH_REJECT_UNPRINTABLE) {
      return -1;
    } else if (!iscntrl(c)) {
      if (width == INT_MAX) return INT_MAX;
      width++;
    }
  }
  return width;
}

int mbsnwidth(char const *string, size_t nbytes, int flags) {
  char const *p = string;
  char const *end = string + nbytes;
  if (MB_CUR_MAX <= 1) return single_byte_width(p, end, flags);

  int width = 0;
  while (p < end) {
    // Every name of a listing is measured here; runs of plain ASCII skip mbrtowc entirely,
    // which is most of the cost on typical directories. Measure before changing.
    if (is_basic(static_cast<unsigned char>(*p))) {
      p++;
      if (width == INT_MAX) return INT_MAX;
      width++;
      continue;
    }
    mbstate_t state;
    memset(&state, 0, sizeof state);
    do {
      wchar_t wc;
      size_t bytes = mbrtowc(&wc, p, end - p, &state);
      if (bytes == static_cast<size_t>(-1)) {
        if (flags & WIDTH_REJECT_INVALID) return -1;
        p++;
        width = add_saturating(width, 1);
        break;
      }
      if (bytes == static_cast<size_t>(-2)) {
        if (flags & WIDTH_REJECT_INVALID) return -1;
        p = end;
        width = add_saturating(width, 1);
        break;
      }
      if (bytes == 0) bytes = 1;  // a NUL inside the range is one byte
      int w = wcwidth(wc);
      if (w >= 0) {
        width = add_saturating(width, w);
      } else if (flags & WIDTH_REJECT_UNPRINTABLE) {
        return -1;
      } else if (!iswcntrl(wc)) {
        width = add_saturating(width, 1);
      }
      p += bytes;
    } while (!mbsinit(&state));
  }
  return width;
}

int mbswidth(char const *string, int flags) { return mbsnwidth(string, strlen(string), flags); }

}  // namespace tessu
