// Display width and alignment of arbitrary bytes in C.UTF-8 (and, by a mode bit, in C).
//
// Input layout: mode (bit 0: the C locale), field width, alignment, alignment flags, buffer
// size choice, split position, then the text (up to its first NUL for the alignment).
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "lib/mbsalign.h"
#include "lib/mbswidth.h"

using namespace tessu;

namespace {

bool ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

void check_width(std::string const &text, size_t split, std::string const &ctx) {
  int const w = mbsnwidth(text.data(), text.size(), 0);
  FUZZ_CHECK(w >= 0 && static_cast<size_t>(w) <= text.size(), ctx + " width " + std::to_string(w));
  for (int flags = 1; flags <= 3; flags++) {
    int const f = mbsnwidth(text.data(), text.size(), flags);
    FUZZ_CHECK(f == -1 || f == w, ctx + " flags " + std::to_string(flags));
  }
  // Invalid bytes only count when asked to; the stricter flags reject at least as much.
  if (mbsnwidth(text.data(), text.size(), WIDTH_REJECT_INVALID) == -1 ||
      mbsnwidth(text.data(), text.size(), WIDTH_REJECT_UNPRINTABLE) == -1)
    FUZZ_CHECK(mbsnwidth(text.data(), text.size(), 3) == -1, ctx);

  // Widths add up across a cut between two ASCII bytes, which no character straddles.
  if (split > 0 && split < text.size() && ascii(text[split - 1]) && ascii(text[split])) {
    int const left = mbsnwidth(text.data(), split, 0);
    int const right = mbsnwidth(text.data() + split, text.size() - split, 0);
    FUZZ_CHECK(left + right == w, ctx + " split at " + std::to_string(split));
  }
  std::string const c = text.c_str();
  FUZZ_CHECK(mbswidth(c.c_str(), 0) == mbsnwidth(c.data(), c.size(), 0), ctx);
}

void check_align(std::string const &src, size_t field, mbs_align_t align, int flags,
                 size_t size_choice, bool multibyte, std::string const &ctx0) {
  std::string const ctx = ctx0 + " field " + std::to_string(field) + " align " +
                          std::to_string(align) + " flags " + std::to_string(flags);
  size_t width = field;
  std::vector<char> big(src.size() * 4 + field + 16, '\x7f');
  size_t const r = mbsalign(src.c_str(), big.data(), big.size(), &width, align, flags);
  bool const convertible = mbstowcs(nullptr, src.c_str(), 0) != static_cast<size_t>(-1);
  if (r == SIZE_MAX) {
    FUZZ_CHECK(multibyte && !(flags & (MBA_UNIBYTE_FALLBACK | MBA_UNIBYTE_ONLY)) && !convertible,
               ctx + " failed");
    FUZZ_CHECK(big[0] == '\x7f', ctx + " wrote although it failed");
    return;
  }
  FUZZ_CHECK(r < big.size() && strlen(big.data()) == r, ctx);
  std::string const out(big.data(), r);
  std::string const shown = ctx + " gives " + fuzz::show(out) + " width " + std::to_string(width);
  FUZZ_CHECK(width <= field, shown);

  // Spaces around the text: all of the field's spare columns, split as the alignment says.
  size_t const spare = field - width;
  size_t lead = align == MBS_ALIGN_RIGHT ? spare : align == MBS_ALIGN_CENTER ? spare - spare / 2 : 0;
  size_t trail = spare - lead;
  if (flags & MBA_NO_LEFT_PAD) lead = 0;
  if (flags & MBA_NO_RIGHT_PAD) trail = 0;
  FUZZ_CHECK(r >= lead + trail, shown);
  for (size_t k = 0; k < lead; k++) FUZZ_CHECK(out[k] == ' ', shown);
  for (size_t k = r - trail; k < r; k++) FUZZ_CHECK(out[k] == ' ', shown);
  std::string const body = out.substr(lead, r - lead - trail);

  bool const as_bytes = !multibyte || (flags & MBA_UNIBYTE_ONLY) || !convertible;
  if (as_bytes) {
    // One byte is one column: the text is cut to the field.
    FUZZ_CHECK(body == src.substr(0, width) && width == std::min(src.size(), field), shown);
  } else {
    // Unprintable characters show as U+FFFD, one column each; characters are kept whole, so
    // only a wide character may leave one column of the field unused.
    std::vector<wchar_t> wide(src.size() + 1);
    size_t const nwide = mbstowcs(wide.data(), src.c_str(), wide.size());
    size_t columns = 0;
    bool measurable = true;
    for (size_t k = 0; k < nwide; k++) {
      int const cw = iswprint(static_cast<wint_t>(wide[k])) ? wcwidth(wide[k]) : 1;
      if (cw < 0) measurable = false;
      columns += cw < 0 ? 0 : static_cast<size_t>(cw);
    }
    int const body_width = mbswidth(body.c_str(), 0);
    FUZZ_CHECK(body_width >= 0 && static_cast<size_t>(body_width) == width, shown);
    if (measurable) {
      if (columns <= field)
        FUZZ_CHECK(width == columns, shown + ": expected " + std::to_string(columns) + " columns");
      else
        FUZZ_CHECK(width + 1 >= field, shown + ": cut more than one column short");
    }
  }

  // A smaller buffer receives a NUL-terminated prefix and the same answer.
  size_t const small = size_choice % (r + 2);
  std::vector<char> cut(small ? small : 1, '\x7f');
  size_t w2 = field;
  size_t const r2 = mbsalign(src.c_str(), small ? cut.data() : nullptr, small, &w2, align, flags);
  FUZZ_CHECK(r2 == r && w2 == width, shown);
  if (small) {
    size_t const got = strnlen(cut.data(), small);
    FUZZ_CHECK(got < small && out.compare(0, got, cut.data(), got) == 0, shown);
  }

  size_t w3 = field;
  char *heap = ambsalign(src.c_str(), &w3, align, flags);
  FUZZ_CHECK(heap && out == heap && w3 == width, shown);
  free(heap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
  fuzz::Input in(data, size);
  bool const c_locale = in.byte() & 1;
  size_t const field = in.byte() % 48;
  auto const align = static_cast<mbs_align_t>(in.byte() % 3);
  int const flags = in.byte() & 15;
  size_t const size_choice = in.byte();
  size_t const split = in.byte();
  std::string const text = in.rest();
  setlocale(LC_ALL, c_locale ? "C" : "C.UTF-8");
  std::string const ctx = std::string(c_locale ? "C" : "C.UTF-8") + " text " + fuzz::show(text);
  check_width(text, split, ctx);
  check_align(text.c_str(), field, align, flags, size_choice, MB_CUR_MAX > 1, ctx);
  return 0;
}
