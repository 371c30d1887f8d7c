// Number parsing with unit suffixes, block-size specifications from an argument or from the
// environment, and the size formatter fed with what they produce.
//
// Input layout: numeric base, suffix list, formatter options (two bytes), the amount (eight
// bytes), from- and to-block-size choices, environment choice, then a number text and a
// block-size text separated by a newline.
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "lib/human.h"
#include "lib/inttostr.h"
#include "lib/xstrtol.h"

using namespace tessu;

namespace {

// nullptr: any trailing text; "": no suffix at all; the rest as the programs use them, with
// and without the '0' that allows a second suffix byte.
char const *const suffix_lists[] = {
    nullptr, "", "KMG", "KMG0", "bBcwkKmMgGtTPEZY", "bBcwkKmMgGtTPEZY0", "eEgGkKmMpPtTyYzZ0",
    "kKmMgGtTpPeEzZyY0bBcw"};

constexpr uintmax_t block_sizes[] = {0,       1,        2,          3,          7,
                                     512,     1000,     1024,       4096,       1000000,
                                     1 << 20, 1 << 30,  1000000000000000000ULL, 1ULL << 63,
                                     UINTMAX_MAX};

std::string strtol_context(char const *s, int base, char const *valid) {
  return "text " + fuzz::show(s) + " base " + std::to_string(base) + " suffixes " +
         (valid ? fuzz::show(valid) : std::string("null"));
}

void check_xstrtoumax(std::string const &text, int base, char const *valid) {
  char const *s = text.c_str();
  std::string const ctx = strtol_context(s, base, valid);
  uintmax_t const sentinel = 0x5eed5eed5eed5eedULL;
  uintmax_t v = sentinel;
  char *end = nullptr;
  strtol_error const e = xstrtoumax(s, &end, base, &v, valid);
  FUZZ_CHECK(e == LONGINT_OK || e == LONGINT_OVERFLOW || e == LONGINT_INVALID_SUFFIX_CHAR ||
                 e == LONGINT_INVALID_SUFFIX_CHAR_WITH_OVERFLOW || e == LONGINT_INVALID,
             ctx);
  if (e == LONGINT_INVALID) {
    FUZZ_CHECK(v == sentinel, ctx + ": value stored although the text is invalid");
  } else {
    FUZZ_CHECK(end && s <= end && end <= s + text.size(), ctx);
    if (e & LONGINT_OVERFLOW) FUZZ_CHECK(v == UINTMAX_MAX, ctx + ": overflow not saturated");
    if (!valid) FUZZ_CHECK(!(e & LONGINT_INVALID_SUFFIX_CHAR), ctx);
    if (valid && !(e & LONGINT_INVALID_SUFFIX_CHAR))
      FUZZ_CHECK(*end == '\0', ctx + ": accepted with text left over: " + fuzz::show(end));
  }
  // A minus sign after the leading white space is never a number.
  size_t const first = text.find_first_not_of(" \t\n\v\f\r");
  if (first != std::string::npos && text[first] == '-') FUZZ_CHECK(e == LONGINT_INVALID, ctx);

  // The answer does not depend on what the end pointer held before the call, nor on whether
  // one is given.
  uintmax_t v2 = sentinel;
  char *end2 = const_cast<char *>(s);
  FUZZ_CHECK(xstrtoumax(s, &end2, base, &v2, valid) == e && v2 == v,
             ctx + ": the result depends on the end pointer's old value");
  if (e != LONGINT_INVALID) FUZZ_CHECK(end2 == end, ctx);
  uintmax_t v3 = sentinel;
  FUZZ_CHECK(xstrtoumax(s, nullptr, base, &v3, valid) == e && v3 == v, ctx);

  // The unsigned long form agrees wherever the value fits.
  unsigned long ul = 0;
  char *ul_end = nullptr;
  strtol_error const ule = xstrtoul(s, &ul_end, base, &ul, valid);
  if (e == LONGINT_OK && v <= ULONG_MAX) FUZZ_CHECK(ule == e && ul == v && ul_end == end, ctx);
  if (e == LONGINT_INVALID) FUZZ_CHECK(ule == LONGINT_INVALID, ctx);

  // A value that parsed reads back from its decimal form.
  if (e == LONGINT_OK) {
    char buf[INT_BUFSIZE_BOUND];
    char const *digits = umaxtostr(v, buf);
    uintmax_t back = 0;
    FUZZ_CHECK(xstrtoumax(digits, nullptr, 10, &back, "") == LONGINT_OK && back == v,
               ctx + " as " + digits);
  }
}

struct shown_size {
  long double mantissa = 0;  // the number as written, fraction included
  bool fraction = false;     // a ".d" was written
  int exponent = 0;          // the power letter's exponent, 0 without one
  bool letter_lower_k = false;
  bool space = false;
  bool i = false;
  bool b = false;
};

// Reads the formatter's output in the C locale: digits, an optional ".d", an optional blank,
// an optional power letter, an optional "i", an optional "B". Nothing else may appear.
bool parse_shown(std::string const &s, shown_size &out) {
  size_t k = 0;
  std::string digits;
  while (k < s.size() && '0' <= s[k] && s[k] <= '9') digits += s[k++];
  if (digits.empty()) return false;
  out.mantissa = std::strtold(digits.c_str(), nullptr);
  if (k < s.size() && s[k] == '.') {
    if (k + 1 >= s.size() || s[k + 1] < '0' || s[k + 1] > '9') return false;
    out.fraction = true;
    out.mantissa += (s[k + 1] - '0') / 10.0L;
    k += 2;
  }
  if (k < s.size() && s[k] == ' ') {
    out.space = true;
    ++k;
  }
  static char const letters[] = "kMGTPEZY";
  if (k < s.size()) {
    if (s[k] == 'K') {
      out.exponent = 1;
      ++k;
    } else if (char const *l = s[k] ? strchr(letters, s[k]) : nullptr) {
      out.exponent = l == letters ? 1 : static_cast<int>(l - letters) + 1;
      out.letter_lower_k = l == letters;
      ++k;
    }
  }
  if (k < s.size() && s[k] == 'i') {
    out.i = true;
    ++k;
  }
  if (k < s.size() && s[k] == 'B') {
    out.b = true;
    ++k;
  }
  return k == s.size();
}

void check_human_readable(uintmax_t n, int opts, uintmax_t from, uintmax_t to,
                          std::string const &why) {
  if (opts & human_autoscale) to = 1;  // the formatter's precondition
  if (to == 0) to = 1;
  std::string const ctx = why + " n " + std::to_string(n) + " opts " + std::to_string(opts) +
                          " from " + std::to_string(from) + " to " + std::to_string(to);
  // Exactly the documented size: anything written outside it is caught by the sanitizer.
  std::vector<char> buf(LONGEST_HUMAN_READABLE + 1);
  char *p = human_readable(n, buf.data(), opts, from, to);
  FUZZ_CHECK(buf.data() <= p && p < buf.data() + buf.size(), ctx);
  size_t const len = strnlen(p, buf.data() + buf.size() - p);
  FUZZ_CHECK(p + len < buf.data() + buf.size(), ctx + ": no NUL");
  std::string const text(p, len);
  std::string const shown = ctx + " gives " + fuzz::show(text);

  shown_size s;
  FUZZ_CHECK(parse_shown(text, s), shown);
  bool const si = opts & human_SI;
  bool const base1024 = opts & human_base_1024;
  bool const autoscale = opts & human_autoscale;
  long double const base = base1024 ? 1024 : 1000;
  if (!si) FUZZ_CHECK(s.exponent == 0 && !s.b && !s.space, shown);
  if (!(opts & human_B)) FUZZ_CHECK(!s.b && !s.i, shown);
  if (s.i) FUZZ_CHECK(s.b && base1024 && s.exponent > 0, shown);
  if (s.space) FUZZ_CHECK(opts & human_space_before_unit, shown);
  if (s.exponent == 1) FUZZ_CHECK(s.letter_lower_k == !base1024, shown);
  if (!autoscale) FUZZ_CHECK(!s.fraction, shown);
  if (s.fraction && (opts & human_suppress_point_zero)) FUZZ_CHECK(text.find(".0") == std::string::npos, shown);

  // Scaled without a power letter, the text does not tell its scale.
  if (autoscale && !si) return;

  // The exact amount in output units, and what the text says.
  unsigned __int128 const exact_num = static_cast<unsigned __int128>(n) * from;
  long double const amount = static_cast<long double>(n) * from / to;
  long double scale = 1;
  if (autoscale)
    for (int k = 0; k < s.exponent; k++) scale *= base;
  long double const shown_value = s.mantissa * scale;
  long double const unit = (s.fraction ? 0.1L : 1.0L) * scale;
  long double const slack = amount * 1e-12L + 1e-12L;
  switch (opts & 3) {
    case human_ceiling:
      FUZZ_CHECK(shown_value >= amount - slack && shown_value - amount < unit + slack, shown);
      break;
    case human_floor:
      FUZZ_CHECK(shown_value <= amount + slack && amount - shown_value < unit + slack, shown);
      break;
    default:
      FUZZ_CHECK(std::fabs(shown_value - amount) <= unit / 2 + slack, shown);
      break;
  }
  if (autoscale && s.exponent < 8) FUZZ_CHECK(s.mantissa <= base, shown);

  // Exact amounts that the text shows without rounding read back through the suffix parser.
  // Only block sizes that divide one another convert exactly; others go through floating
  // point, whose last digit may be off.
  bool const integer_path =
      exact_num <= UINTMAX_MAX &&
      ((to <= from && from % to == 0) || (from != 0 && to % from == 0));
  if (integer_path && exact_num % to == 0) {
    auto const a = static_cast<uintmax_t>(exact_num / to);
    if (!autoscale && !si) FUZZ_CHECK(text == std::to_string(a), shown);
    bool const unambiguous = (base1024 && (!s.b || s.i)) || (!base1024 && s.b);
    if (autoscale && si && !s.fraction && unambiguous && s.mantissa * scale == a) {
      std::string compact;
      for (char c : text)
        if (c != ' ') compact += c;
      if (s.exponent == 0 && s.b) compact.pop_back();  // a bare "B" names bytes, not KiB
      uintmax_t back = 0;
      FUZZ_CHECK(xstrtoumax(compact.c_str(), nullptr, 10, &back, "kKMGTPEZY0") == LONGINT_OK &&
                     back == a,
                 shown + " reads back as " + std::to_string(back));
    }
  }
}

uintmax_t default_block_size() { return getenv("POSIXLY_CORRECT") ? 512 : 1024; }

void check_human_options(char const *spec, std::string const &label, int *opts_out,
                         uintmax_t *bs_out, strtol_error *err_out) {
  int opts = -1;
  uintmax_t bs = 0x5eed;
  strtol_error const e = human_options(spec, &opts, &bs);
  std::string const ctx = label + " opts " + std::to_string(opts) + " block size " +
                          std::to_string(bs) + " code " + std::to_string(e);
  FUZZ_CHECK(e >= 0 && e <= 4, ctx);
  if (e == LONGINT_OK) {
    FUZZ_CHECK(bs > 0, ctx);
    FUZZ_CHECK((opts & ~(human_group_digits | human_autoscale | human_base_1024 | human_SI |
                         human_B)) == 0,
               ctx);
    if (opts & human_autoscale) FUZZ_CHECK(bs == 1 && (opts & human_SI), ctx);
    if (opts & human_B) FUZZ_CHECK(opts & human_SI, ctx);
  } else if (!(e == LONGINT_INVALID && bs == default_block_size())) {
    FUZZ_CHECK(opts == 0, ctx);  // only the zero-size fallback keeps the options
  }
  *opts_out = opts;
  *bs_out = bs;
  *err_out = e;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
  fuzz::Input in(data, size);
  int const base = in.byte() % 37;
  char const *const valid = suffix_lists[in.byte() % std::size(suffix_lists)];
  int opts = in.byte();
  opts |= (in.byte() & 1) << 8;
  if ((opts & 3) == 3) opts &= ~1;  // the low two bits hold one of three rounding styles
  uintmax_t const n = in.u64();
  uintmax_t const from = block_sizes[in.byte() % std::size(block_sizes)];
  uintmax_t const to = block_sizes[in.byte() % std::size(block_sizes)];
  uint8_t const env = in.byte();
  std::string const number = in.until('\n');
  std::string const spec = in.rest();

  check_xstrtoumax(number, base, valid);
  check_human_readable(n, opts, from, to, "direct");

  // The block size from an argument.
  int spec_opts;
  uintmax_t spec_bs;
  strtol_error spec_err;
  std::string const spec_c = spec.c_str();
  check_human_options(spec_c.c_str(), "spec " + fuzz::show(spec_c), &spec_opts, &spec_bs,
                      &spec_err);

  // The same text from the environment gives the same answer; BLOCK_SIZE wins over BLOCKSIZE.
  bool const posix = env & 4;
  if (posix)
    setenv("POSIXLY_CORRECT", "1", 1);
  else
    unsetenv("POSIXLY_CORRECT");
  unsetenv("BLOCK_SIZE");
  unsetenv("BLOCKSIZE");
  switch (env & 3) {
    case 1: setenv("BLOCK_SIZE", spec_c.c_str(), 1); break;
    case 2: setenv("BLOCKSIZE", spec_c.c_str(), 1); break;
    case 3:
      setenv("BLOCK_SIZE", spec_c.c_str(), 1);
      setenv("BLOCKSIZE", "1", 1);
      break;
    default: break;
  }
  int env_opts;
  uintmax_t env_bs;
  strtol_error env_err;
  std::string const env_label = "env " + std::to_string(env & 7) + " " + fuzz::show(spec_c);
  check_human_options(nullptr, env_label, &env_opts, &env_bs, &env_err);
  uintmax_t const default_bs = posix ? 512 : 1024;
  if ((env & 3) == 0) {
    FUZZ_CHECK(env_err == LONGINT_OK && env_opts == 0 && env_bs == default_bs, env_label);
  } else {
    int o2;
    uintmax_t b2;
    strtol_error e2;
    check_human_options(spec_c.c_str(), env_label, &o2, &b2, &e2);
    FUZZ_CHECK(env_err == e2 && env_opts == o2 && (env_err != LONGINT_OK || env_bs == b2),
               env_label);
  }

  // A block size of zero falls back to the default and is reported as invalid.
  {
    char const *rest = spec_c.c_str() + (spec_c[0] == '\'');
    uintmax_t v = 1;
    if (xstrtoumax(rest, nullptr, 0, &v, "eEgGkKmMpPtTyYzZ0") == LONGINT_OK && v == 0)
      FUZZ_CHECK(spec_err == LONGINT_INVALID && spec_bs == 1024, "spec " + fuzz::show(spec_c));
  }

  // The programs format block counts (from 512) and byte counts (from 1) with what the
  // block-size parser chose.
  if (spec_err == LONGINT_OK) {
    check_human_readable(n, spec_opts | (opts & 3), 512, spec_bs, "blocks with spec");
    check_human_readable(n, spec_opts | (opts & 3), 1, spec_bs, "bytes with spec");
  }
  unsetenv("POSIXLY_CORRECT");
  return 0;
}
