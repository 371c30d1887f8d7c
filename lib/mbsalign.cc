#include "lib/mbsalign.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

namespace tessu {

static constexpr wchar_t replacement_char = 0xFFFD;

// Replaces the characters that cannot be shown by the replacement character; says whether
// any was replaced.
static bool wc_ensure_printable(wchar_t *wchars) {
  bool replaced = false;
  for (; *wchars; wchars++) {
    if (!iswprint(static_cast<wint_t>(*wchars))) {
      *wchars = replacement_char;
      replaced = true;
    }
  }
  return replaced;
}

// Cuts `wc` before the first character that would take the text past `width` columns and
// returns the columns kept. A character without a width counts as one replacement character.
static size_t wc_truncate(wchar_t *wc, size_t width) {
  size_t cells = 0;
  for (; *wc; wc++) {
    int w = wcwidth(*wc);
    if (w < 0) {
      *wc = replacement_char;
      w = 1;
    }
    if (cells + w > width) break;
    cells += w;
  }
  *wc = L'\0';
  return cells;
}

namespace {

// The text that will be printed, with its column and byte counts, and the temporary buffers
// that hold it in a multibyte locale.
struct aligned_text {
  char const *str;
  size_t n_cols;
  size_t n_used_bytes;
  wchar_t *wide = nullptr;
  char *bytes = nullptr;
  ~aligned_text() {
    free(wide);
    free(bytes);
  }
};

}  // namespace

// Converts and, when needed, truncates `t` to `width` columns. Returns false when the text
// cannot be handled as multibyte text and single-byte fallback was not allowed.
static bool prepare_multibyte(aligned_text &t, size_t width, int flags) {
  bool fallback = flags & MBA_UNIBYTE_FALLBACK;
  size_t count = mbstowcs(nullptr, t.str, 0);
  if (count == static_cast<size_t>(-1)) return fallback;
  if (count >= SIZE_MAX / sizeof(wchar_t)) return fallback;
  t.wide = static_cast<wchar_t *>(malloc((count + 1) * sizeof(wchar_t)));
  if (!t.wide) return fallback;
  size_t converted = mbstowcs(t.wide, t.str, count + 1);
  if (converted == 0 || converted == static_cast<size_t>(-1)) return true;

  bool replaced = wc_ensure_printable(t.wide);
  int cols = wcswidth(t.wide, converted);
  // Text that passed iswprint yet has no width counts as wider than any field, so the
  // per-character walk below decides what is kept.
  t.n_cols = cols < 0 ? SIZE_MAX : static_cast<size_t>(cols);
  if (!replaced && t.n_cols <= width) return true;

  size_t size;
  if (replaced) {
    size = wcstombs(nullptr, t.wide, 0);
    if (size == static_cast<size_t>(-1)) return fallback;
    size++;
  } else {
    size = t.n_used_bytes + 1;
  }
  t.bytes = static_cast<char *>(malloc(size));
  if (!t.bytes) return fallback;
  t.n_cols = wc_truncate(t.wide, width);
  size_t used = wcstombs(t.bytes, t.wide, size);
  if (used == static_cast<size_t>(-1)) return fallback;
  t.n_used_bytes = used;
  t.str = t.bytes;
  return true;
}

static char *put_spaces(char *dest, char const *dest_end, size_t n) {
  while (n-- && dest < dest_end) *dest++ = ' ';
  return dest;
}

size_t mbsalign(char const *src, char *dest, size_t dest_size, size_t *width, mbs_align_t align,
                int flags) {
  aligned_text t;
  t.str = src;
  t.n_used_bytes = t.n_cols = strlen(src);

  if (!(flags & MBA_UNIBYTE_ONLY) && MB_CUR_MAX > 1) {
    if (!prepare_multibyte(t, *width, flags)) return SIZE_MAX;
  }

  if (t.n_cols > *width) t.n_cols = t.n_used_bytes = *width;

  size_t n_spaces = *width > t.n_cols ? *width - t.n_cols : 0;
  *width = t.n_cols;

  size_t start_spaces, end_spaces;
  switch (align) {
    case MBS_ALIGN_LEFT:
      start_spaces = 0;
      end_spaces = n_spaces;
      break;
    case MBS_ALIGN_RIGHT:
      start_spaces = n_spaces;
      end_spaces = 0;
      break;
    default:
      start_spaces = n_spaces / 2 + n_spaces % 2;
      end_spaces = n_spaces / 2;
      break;
  }
  if (flags & MBA_NO_LEFT_PAD) start_spaces = 0;
  if (flags & MBA_NO_RIGHT_PAD) end_spaces = 0;

  if (dest_size != 0) {
    char const *dest_end = dest + dest_size - 1;
    dest = put_spaces(dest, dest_end, start_spaces);
    size_t room = dest_end - dest;
    size_t n = t.n_used_bytes < room ? t.n_used_bytes : room;
    memcpy(dest, t.str, n);
    dest = put_spaces(dest + n, dest_end, end_spaces);
    *dest = '\0';
  }
  return t.n_used_bytes + start_spaces + end_spaces;
}

char *ambsalign(char const *src, size_t *width, mbs_align_t align, int flags) {
  size_t orig_width = *width;
  size_t size = *width + 1;
  char *buf = nullptr;
  for (;;) {
    char *nbuf = static_cast<char *>(realloc(buf, size));
    if (!nbuf) {
      free(buf);
      return nullptr;
    }
    buf = nbuf;
    *width = orig_width;
    size_t req = mbsalign(src, buf, size, width, align, flags);
    if (req == SIZE_MAX) {
      free(buf);
      return nullptr;
    }
    if (req < size) return buf;
    size = req + 1;
  }
}

}  // namespace tessu
