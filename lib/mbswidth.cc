#include "lib/mbswidth.h"

#include <ctype.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

namespace tessu {

// Printable ASCII other than '$', '@' and '`' is one column in every locale the suite
// supports; those three may be something else in a few legacy multibyte sets.
static constexpr auto basic_table = [] {
  struct {
    bool is[256];
  } t{};
  for (int c = 0x20; c <= 0x7e; c++) t.is[c] = c != '$' && c != '@' && c != '`';
  return t;
}();

static bool is_basic(char c) {
  return basic_table.is[static_cast<unsigned char>(c)];
}

// Whether all eight bytes of `w` are basic, by the usual bit tricks: a byte below 0x20, above
// 0x7e, or equal to one of the three excluded bytes sets its high bit in `bad`.
static bool all_basic(uint64_t w) {
  constexpr uint64_t ones = 0x0101010101010101u;
  constexpr uint64_t highs = 0x8080808080808080u;
  auto has_zero = [](uint64_t v) { return (v - ones) & ~v & highs; };
  uint64_t bad = ((w - ones * 0x20) & ~w)          // a byte below 0x20
                 | (w + ones * (127 - 0x7e)) | w;  // a byte above 0x7e
  bad &= highs;
  bad |= has_zero(w ^ (ones * '$')) | has_zero(w ^ (ones * '@')) | has_zero(w ^ (ones * '`'));
  return bad == 0;
}

// Bytes at the start of [p, end) that are all basic.
static size_t basic_run(char const *p, char const *end) {
  char const *start = p;
  while (end - p >= 8) {
    uint64_t w;
    memcpy(&w, p, 8);
    if (!all_basic(w)) break;
    p += 8;
  }
  while (p < end && is_basic(*p)) p++;
  return p - start;
}

static int add_saturating(int sum, int w) {
  return sum > INT_MAX - w ? INT_MAX : sum + w;
}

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
    // Every name of a listing is measured here; runs of plain ASCII skip mbrtowc entirely and
    // are scanned eight bytes at a time. On 100-byte names that measured 2x faster than a
    // per-byte range test with a saturation check; benchmark before changing.
    if (size_t n = basic_run(p, end)) {
      p += n;
      width = n > static_cast<size_t>(INT_MAX - width) ? INT_MAX : width + static_cast<int>(n);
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

int mbswidth(char const *string, int flags) {
  return mbsnwidth(string, strlen(string), flags);
}

}  // namespace tessu
