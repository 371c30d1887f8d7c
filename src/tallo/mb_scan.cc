#include "src/tallo/mb_scan.h"

#include <ctype.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include <algorithm>

#include "src/tallo/safe_read.h"

namespace tallo {

namespace {

constexpr size_t buffer_size = 16384;

// The bytes of the portable basic character set (tab, vertical tab, form feed, space to '~'
// without '$', '@' and '`'): every locale encodes them as themselves in one byte, so they
// are classified without the decoder while no shift sequence is pending.
constexpr uint32_t is_basic_table[8] = {0x00001a00, 0xffffffef, 0xfffffffe, 0x7ffffffe,
                                        0,          0,          0,          0};

bool is_basic(unsigned char c) { return (is_basic_table[c >> 5] >> (c & 31)) & 1; }

struct line_state {
  bool inside_word = false;
  uint64_t column = 0;
};

void classify(wint_t wc, bool printable, bool space, int width, line_state *s, counts *c) {
  switch (wc) {
    case L'\n':
      ++c->lines;
      [[fallthrough]];
    case L'\r':
    case L'\f':
      c->linelength = std::max(c->linelength, s->column);
      s->column = 0;
      break;
    case L'\t':
      s->column += 8 - s->column % 8;
      break;
    case L' ':
      ++s->column;
      break;
    case L'\v':
      break;
    default:
      if (!printable) return;
      if (width > 0) s->column += static_cast<unsigned>(width);
      if (!space) {
        s->inside_word = true;
        return;
      }
  }
  c->words += s->inside_word;
  s->inside_word = false;
}

}  // namespace

bool scan_multibyte(int fd, bool want_width, counts *c) {
  char buf[buffer_size + 1];
  size_t carried = 0;
  bool shift_pending = false;
  mbstate_t state;
  memset(&state, 0, sizeof state);
  line_state s;
  bool ok = true;

  for (;;) {
    size_t n = safe_read(fd, buf + carried, buffer_size - carried);
    if (n == 0) break;
    if (n == SAFE_READ_ERROR) {
      ok = false;
      break;
    }
    c->bytes += n;
    char const *p = buf;
    size_t left = n + carried;
    while (left > 0) {
      auto byte = static_cast<unsigned char>(*p);
      if (!shift_pending && is_basic(byte)) {
        classify(byte, isprint(byte), isspace(byte), 1, &s, c);
        ++c->chars;
        ++p;
        --left;
        continue;
      }
      mbstate_t saved = state;
      wchar_t wc;
      size_t len = mbrtowc(&wc, p, left, &state);
      if (len == static_cast<size_t>(-2)) {
        state = saved;
        break;
      }
      if (len == static_cast<size_t>(-1)) {
        ++p;
        --left;
        shift_pending = true;
        continue;
      }
      shift_pending = !mbsinit(&state);
      if (len == 0) {
        wc = 0;
        len = 1;
      }
      int width = want_width && iswprint(wc) ? wcwidth(wc) : 0;
      classify(wc, iswprint(wc), iswspace(wc), width, &s, c);
      ++c->chars;
      p += len;
      left -= len;
    }
    if (left == buffer_size) {
      // A whole buffer of one unfinished sequence: give up its first byte to make progress.
      ++p;
      --left;
    }
    memmove(buf, p, left);
    carried = left;
  }
  c->linelength = std::max(c->linelength, s.column);
  c->words += s.inside_word;
  return ok;
}

}  // namespace tallo
