// Size formatting. Exact integer arithmetic is used whenever the block sizes divide one
// another; only an overflow or sizes that do not divide fall back to long double.
#include "lib/human.h"

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/argmatch.h"

namespace tessu {
namespace {

constexpr char power_letter[] = {
    0,    // not used
    'K',  // kibi ('k' for kilo is a special case)
    'M', 'G', 'T', 'P', 'E', 'Z', 'Y'};
constexpr int exponent_max = sizeof power_letter - 1;

// Room after the digits for a blank, a power letter, "iB" and the NUL.
constexpr std::size_t suffix_room = 5;

// The long-double amount rounded to an integer by the style; round-to-nearest is left to
// the printing.
long double adjust_value(int inexact_style, long double value) {
  if (inexact_style != human_round_to_nearest && value < static_cast<long double>(UINTMAX_MAX)) {
    std::uintmax_t u = static_cast<std::uintmax_t>(value);
    value = static_cast<long double>(u) +
            (inexact_style == human_ceiling && static_cast<long double>(u) != value);
  }
  return value;
}

// Groups the numberlen digits at `number` by `grouping`, inserting thousands_sep between
// groups; the text grows to the left. Returns its new start.
char *group_number(char *number, std::size_t numberlen, char const *grouping,
                   char const *thousands_sep) {
  std::size_t thousands_seplen = std::strlen(thousands_sep);
  char digits[LONGEST_HUMAN_READABLE + 1];
  std::memcpy(digits, number, numberlen);
  char *d = number + numberlen;
  std::size_t i = numberlen;
  std::size_t grouplen = SIZE_MAX;  // an empty list makes one group of everything
  for (;;) {
    unsigned char g = static_cast<unsigned char>(*grouping);
    if (g) {
      // A zero entry repeats the previous size; CHAR_MAX (or more) ends grouping.
      grouplen = g < CHAR_MAX ? g : i;
      grouping++;
    }
    if (i < grouplen) grouplen = i;
    d -= grouplen;
    i -= grouplen;
    std::memcpy(d, digits + i, grouplen);
    if (i == 0) return d;
    d -= thousands_seplen;
    std::memcpy(d, thousands_sep, thousands_seplen);
  }
}

// The exponent implied by an output block size: how many multiplications of 1 by the base
// reach at least to_block_size, at most exponent_max.
int exponent_of_block_size(std::uintmax_t to_block_size, unsigned base) {
  int exponent = 0;
  for (std::uintmax_t power = 1; power < to_block_size;) {
    if (++exponent == exponent_max || power > UINTMAX_MAX / base) break;
    power *= base;
  }
  return exponent;
}

struct number_format {
  char const *decimal_point = ".";
  std::size_t decimal_pointlen = 1;
  char const *grouping = "";
  char const *thousands_sep = "";
};

number_format locale_number_format() {
  number_format f;
  struct lconv const *l = std::localeconv();
  std::size_t pointlen = std::strlen(l->decimal_point);
  if (0 < pointlen && pointlen <= human_max_mb_len) {
    f.decimal_point = l->decimal_point;
    f.decimal_pointlen = pointlen;
  }
  f.grouping = l->grouping;
  if (std::strlen(l->thousands_sep) <= human_max_mb_len) f.thousands_sep = l->thousands_sep;
  return f;
}

}  // namespace

char *human_readable(std::uintmax_t n, char *buf, int opts, std::uintmax_t from_block_size,
                     std::uintmax_t to_block_size) {
  int inexact_style = opts & (human_round_to_nearest | human_floor | human_ceiling);
  unsigned base = opts & human_base_1024 ? 1024 : 1000;
  int exponent = -1;
  char *psuffix = buf + LONGEST_HUMAN_READABLE + 1 - suffix_room;
  char *p = psuffix;
  char *integerlim;

  // The locale is consulted only when the text may need it: most sizes in a long listing
  // are plain integers.
  number_format fmt;
  if (opts & (human_autoscale | human_group_digits)) fmt = locale_number_format();

  std::uintmax_t amount;
  int tenths;    // first digit after the point
  int rounding;  // 0 exact, 1 below half of a tenth, 2 exactly half, 3 above half

  if (to_block_size != 0 && to_block_size <= from_block_size) {
    if (from_block_size % to_block_size == 0) {
      std::uintmax_t multiplier = from_block_size / to_block_size;
      amount = n * multiplier;
      if (amount / multiplier == n) {
        tenths = rounding = 0;
        goto use_integer_arithmetic;
      }
    }
  } else if (to_block_size != 0 && from_block_size != 0 &&
             to_block_size % from_block_size == 0) {
    std::uintmax_t divisor = to_block_size / from_block_size;
    // 128 bits keep the remainder times 10 exact even for divisors near the maximum.
    unsigned __int128 r10 = static_cast<unsigned __int128>(n % divisor) * 10;
    unsigned __int128 r2 = (r10 % divisor) * 2;
    amount = n / divisor;
    tenths = static_cast<int>(r10 / divisor);
    rounding = r2 < divisor ? 0 < r2 : 2 + (divisor < r2);
    goto use_integer_arithmetic;
  }

  {
    // Either the block sizes do not divide or the multiplication overflowed.
    long double dto_block_size = static_cast<long double>(to_block_size);
    long double damt = static_cast<long double>(n) *
                       (static_cast<long double>(from_block_size) / dto_block_size);
    std::size_t buflen;
    std::size_t nonintegerlen;

    if (!(opts & human_autoscale)) {
      std::snprintf(buf, LONGEST_HUMAN_READABLE + 1, "%.0Lf", adjust_value(inexact_style, damt));
      buflen = std::strlen(buf);
      nonintegerlen = 0;
    } else {
      long double e = 1;
      exponent = 0;
      do {
        e *= base;
        exponent++;
      } while (e * base <= damt && exponent < exponent_max);
      damt /= e;

      std::snprintf(buf, LONGEST_HUMAN_READABLE + 1, "%.1Lf",
                    adjust_value(inexact_style, damt * 10) / 10);
      buflen = std::strlen(buf);
      nonintegerlen = fmt.decimal_pointlen + 1;

      if (1 + nonintegerlen + !(opts & human_base_1024) < buflen ||
          ((opts & human_suppress_point_zero) && buf[buflen - 1] == '0')) {
        std::snprintf(buf, LONGEST_HUMAN_READABLE + 1, "%.0Lf",
                      adjust_value(inexact_style, damt));
        buflen = std::strlen(buf);
        nonintegerlen = 0;
      }
    }

    p = psuffix - buflen;
    std::memmove(p, buf, buflen);
    integerlim = p + buflen - nonintegerlen;
    goto do_grouping;
  }

use_integer_arithmetic:
  if (opts & human_autoscale) {
    exponent = 0;
    if (base <= amount) {
      do {
        unsigned r10 = static_cast<unsigned>(amount % base) * 10 + tenths;
        unsigned r2 = (r10 % base) * 2 + (rounding >> 1);
        amount /= base;
        tenths = static_cast<int>(r10 / base);
        rounding = r2 < base ? (r2 + rounding) != 0 : 2 + (base < r2 + rounding);
        exponent++;
      } while (base <= amount && exponent < exponent_max);

      if (amount < 10) {
        if (inexact_style == human_round_to_nearest ? 2 < rounding + (tenths & 1)
                                                    : inexact_style == human_ceiling && 0 < rounding) {
          tenths++;
          rounding = 0;
          if (tenths == 10) {
            amount++;
            tenths = 0;
          }
        }
        if (amount < 10 && (tenths || !(opts & human_suppress_point_zero))) {
          *--p = static_cast<char>('0' + tenths);
          p -= fmt.decimal_pointlen;
          std::memcpy(p, fmt.decimal_point, fmt.decimal_pointlen);
          tenths = rounding = 0;
        }
      }
    }
  }

  if (inexact_style == human_round_to_nearest
          ? 5 < tenths + (0 < rounding + static_cast<int>(amount & 1))
          : inexact_style == human_ceiling && 0 < tenths + rounding) {
    amount++;
    // 1023.95 KiB rounds up to a whole MiB.
    if ((opts & human_autoscale) && amount == base && exponent < exponent_max) {
      exponent++;
      if (!(opts & human_suppress_point_zero)) {
        *--p = '0';
        p -= fmt.decimal_pointlen;
        std::memcpy(p, fmt.decimal_point, fmt.decimal_pointlen);
      }
      amount = 1;
    }
  }

  integerlim = p;
  do {
    *--p = static_cast<char>('0' + amount % 10);
  } while ((amount /= 10) != 0);

do_grouping:
  if (opts & human_group_digits)
    p = group_number(p, static_cast<std::size_t>(integerlim - p), fmt.grouping, fmt.thousands_sep);

  if (opts & human_SI) {
    if (exponent < 0) exponent = exponent_of_block_size(to_block_size, base);
    if ((exponent | (opts & human_B)) && (opts & human_space_before_unit)) *psuffix++ = ' ';
    if (exponent)
      *psuffix++ = (!(opts & human_base_1024) && exponent == 1) ? 'k' : power_letter[exponent];
    if (opts & human_B) {
      if ((opts & human_base_1024) && exponent) *psuffix++ = 'i';
      *psuffix++ = 'B';
    }
  }
  *psuffix = '\0';
  return p;
}

namespace {

char const *const block_size_args[] = {"human-readable", "si", nullptr};
int const block_size_opts[] = {human_autoscale + human_SI + human_base_1024,
                               human_autoscale + human_SI};

std::uintmax_t default_block_size() { return std::getenv("POSIXLY_CORRECT") ? 512 : 1024; }

strtol_error humblock(char const *spec, std::uintmax_t *block_size, int *options) {
  int opts = 0;
  if (!spec && !(spec = std::getenv("BLOCK_SIZE")) && !(spec = std::getenv("BLOCKSIZE"))) {
    *block_size = default_block_size();
  } else {
    if (*spec == '\'') {
      opts |= human_group_digits;
      spec++;
    }
    std::ptrdiff_t i = argmatch(spec, block_size_args, block_size_opts, sizeof block_size_opts[0]);
    if (0 <= i) {
      opts |= block_size_opts[i];
      *block_size = 1;
    } else {
      char *ptr;
      strtol_error e = xstrtoumax(spec, &ptr, 0, block_size, "eEgGkKmMpPtTyYzZ0");
      if (e != LONGINT_OK) {
        // Text without a number stores nothing; the caller's earlier value must not pass for
        // the result, so the default takes over.
        if (e == LONGINT_INVALID) *block_size = 0;
        *options = 0;
        return e;
      }
      // A unit alone ("K", "MB", "KiB") asks for suffixed output; any digit means a plain
      // count of that block size.
      char const *start = spec;
      for (; !('0' <= *spec && *spec <= '9'); spec++) {
        if (spec == ptr) {
          opts |= human_SI;
          if (ptr[-1] == 'B') opts |= human_B;
          if (ptr[-1] != 'B' || (ptr - 2 >= start && ptr[-2] == 'i')) opts |= human_base_1024;
          break;
        }
      }
    }
  }
  *options = opts;
  return LONGINT_OK;
}

}  // namespace

strtol_error human_options(char const *spec, int *opts, std::uintmax_t *block_size) {
  strtol_error e = humblock(spec, block_size, opts);
  if (*block_size == 0) {
    *block_size = default_block_size();
    e = LONGINT_INVALID;
  }
  return e;
}

}  // namespace tessu
