// Suffix-aware unsigned parsing over the C library's conversion, and the diagnostics for a
// value that does not parse.
#include "lib/xstrtol.h"

#include <cassert>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "lib/error.h"
#include "lib/gettext.h"
#include "lib/quotearg.h"

namespace tessu {
namespace {

// The built-in operator would give an int, which does not convert back to the enum by itself. With
// this one, results can be collected bit by bit: 1 | 2 gives 3,
// LONGINT_INVALID_SUFFIX_CHAR_WITH_OVERFLOW.
strtol_error operator|(strtol_error a, strtol_error b) {
  return static_cast<strtol_error>(static_cast<int>(a) | static_cast<int>(b));
}

// *x *= scale_factor, saturating at the type's maximum.
template <typename T>
strtol_error bkm_scale(T *x, int scale_factor) {
  constexpr T max = std::numeric_limits<T>::max();
  T factor = static_cast<T>(scale_factor);
  // Dividing the limit avoids forming a product that wraps. With 64 bits and a factor of 1024 the
  // limit is 2^54 - 1: for "16E" the sixth step meets 16 * 2^50 = 2^54 and saturates, while "15E"
  // still fits.
  if (*x > max / factor) {
    *x = max;
    return LONGINT_OVERFLOW;
  }
  *x *= factor;
  return LONGINT_OK;
}

template <typename T>
strtol_error bkm_scale_by_power(T *x, int base, int power) {
  // An overflow in one step is kept through the later ones, and the value stays at the maximum,
  // because the maximum exceeds max / factor again.
  strtol_error err = LONGINT_OK;
  while (power--) err = err | bkm_scale(x, base);
  return err;
}

// There is no general definition, so only the two types specialized below can be parsed.
template <typename T>
T convert(char const *s, char **end, int base);
template <>
unsigned long convert<unsigned long>(char const *s, char **end, int base) {
  return std::strtoul(s, end, base);
}
template <>
unsigned long long convert<unsigned long long>(char const *s, char **end, int base) {
  return std::strtoull(s, end, base);
}

// Rejects a minus sign, converts the digits, then applies the suffix. An overflow does not end the
// parse, so a bad suffix behind it is still found and both bits are returned. Every path that does
// not return LONGINT_INVALID stores *val.
template <typename T>
strtol_error parse_with_suffixes(char const *s, char **ptr, int base, T *val,
                                 char const *valid_suffixes) {
  assert(0 <= base && base <= 36);
  char *t_ptr;
  char **p = ptr ? ptr : &t_ptr;
  // The conversion sets errno only on failure, so an old value would pass for an error of this
  // call.
  errno = 0;

  // The C conversion would negate a minus sign silently into a huge value.
  char const *q = s;
  while (std::isspace(static_cast<unsigned char>(*q))) ++q;
  // This return comes before *p is set, so the caller's end pointer keeps its old value.
  if (*q == '-') return LONGINT_INVALID;

  // A base the C library refuses leaves the end pointer unset, so the error decides first.
  *p = const_cast<char *>(s);
  T tmp = convert<T>(s, p, base);
  if (errno != 0 && errno != ERANGE) return LONGINT_INVALID;
  strtol_error err = LONGINT_OK;
  // No digits were converted. The **p test is needed because strchr also finds the list's
  // terminating NUL: without it, text that ends here would count as one unit.
  if (*p == s) {
    // A bare suffix such as "K" stands for one unit.
    if (valid_suffixes && **p && std::strchr(valid_suffixes, **p))
      tmp = 1;
    else
      return LONGINT_INVALID;
  } else if (errno == ERANGE) {
    err = LONGINT_OVERFLOW;
  }

  if (!valid_suffixes) {
    *val = tmp;
    return err;
  }

  if (**p != '\0') {
    if (!std::strchr(valid_suffixes, **p)) {
      *val = tmp;
      return err | LONGINT_INVALID_SUFFIX_CHAR;
    }

    int power_base = 1024;
    int suffixes = 1;
    // Only these units take a second suffix; b, B, c and w do not. The look-ahead stays inside the
    // text: [1] is read after a character that is not NUL, and [2] only after an 'i'.
    if (std::strchr(valid_suffixes, '0') && std::strchr("EGgkKMmPTtYZ", **p)) {
      // "KiB" keeps powers of 1024; "KB" and "KD" mean powers of 1000.
      switch ((*p)[1]) {
        case 'i':
          // For "KiX" the count stays 1, so "iX" is left over and reported below.
          if ((*p)[2] == 'B') suffixes += 2;
          break;
        case 'B':
        case 'D':
          power_base = 1000;
          suffixes++;
          break;
      }
    }

    strtol_error overflow;
    switch (**p) {
      case 'b': overflow = bkm_scale(&tmp, 512); break;
      case 'B': overflow = bkm_scale(&tmp, 1024); break;
      case 'c': overflow = LONGINT_OK; break;
      case 'w': overflow = bkm_scale(&tmp, 2); break;
      case 'k':
      case 'K': overflow = bkm_scale_by_power(&tmp, power_base, 1); break;
      case 'm':
      case 'M': overflow = bkm_scale_by_power(&tmp, power_base, 2); break;
      case 'g':
      case 'G': overflow = bkm_scale_by_power(&tmp, power_base, 3); break;
      case 't':
      case 'T': overflow = bkm_scale_by_power(&tmp, power_base, 4); break;
      case 'P': overflow = bkm_scale_by_power(&tmp, power_base, 5); break;
      case 'E': overflow = bkm_scale_by_power(&tmp, power_base, 6); break;
      case 'Z': overflow = bkm_scale_by_power(&tmp, power_base, 7); break;
      case 'Y': overflow = bkm_scale_by_power(&tmp, power_base, 8); break;
      // Reached by a character that the caller listed but that is no unit, such as 'e'.
      default:
        *val = tmp;
        return err | LONGINT_INVALID_SUFFIX_CHAR;
    }
    err = err | overflow;
    *p += suffixes;
    // Leftover text is an error, yet the scaled value is still stored: "10KB" without '0' in the
    // list gives 10240 and leaves "B".
    if (**p) err = err | LONGINT_INVALID_SUFFIX_CHAR;
  }

  *val = tmp;
  return err;
}

}  // namespace

strtol_error xstrtoumax(char const *s, char **ptr, int base, std::uintmax_t *val,
                        char const *valid_suffixes) {
  static_assert(sizeof(std::uintmax_t) == sizeof(unsigned long long));
  // uintmax_t may be a different type of the same size, so the parse goes through a local of a
  // type that convert supports. It is copied only for a usable result, or the 0 would overwrite
  // *val.
  unsigned long long v = 0;
  strtol_error err = parse_with_suffixes(s, ptr, base, &v, valid_suffixes);
  if (err != LONGINT_INVALID) *val = v;
  return err;
}

strtol_error xstrtoul(char const *s, char **ptr, int base, unsigned long *val,
                      char const *valid_suffixes) {
  return parse_with_suffixes(s, ptr, base, val, valid_suffixes);
}

std::uintmax_t xnumtoumax(char const *n_str, int base, std::uintmax_t min, std::uintmax_t max,
                          char const *valid_suffixes, char const *err, int err_exit) {
  std::uintmax_t tnum;
  strtol_error s_err = xstrtoumax(n_str, nullptr, base, &tnum, valid_suffixes);

  if (s_err == LONGINT_OK) {
    if (tnum >= min && tnum <= max) return tnum;
    // A value outside the range reads as overflow only when it is large: with a 32-bit int,
    // 2000000000 gives EOVERFLOW, while 200 against a maximum of 100 gives ERANGE.
    errno = tnum > INT_MAX / 2 ? EOVERFLOW : ERANGE;
  } else if (s_err == LONGINT_OVERFLOW) {
    errno = EOVERFLOW;
  } else if (s_err == LONGINT_INVALID_SUFFIX_CHAR_WITH_OVERFLOW) {
    // The overflow would be misleading next to the more basic suffix problem.
    errno = 0;
  }

  int status = err_exit ? err_exit : EXIT_FAILURE;
  // A value with no digits or a bad suffix leaves errno at 0 or EINVAL; both print no system error
  // text.
  error(status, errno == EINVAL ? 0 : errno, "%s: %s", err, quote(n_str));
  std::abort();
}

std::uintmax_t xdectoumax(char const *n_str, std::uintmax_t min, std::uintmax_t max,
                          char const *valid_suffixes, char const *err, int err_exit) {
  return xnumtoumax(n_str, 10, min, max, valid_suffixes, err, err_exit);
}

void xstrtol_fatal(strtol_error err, int opt_idx, char c, struct option const *long_options,
                   char const *arg) {
  char const *msgid;
  switch (err) {
    case LONGINT_INVALID:
      msgid = N_("invalid %s%s argument '%s'");
      break;
    case LONGINT_INVALID_SUFFIX_CHAR:
    // The overflow bit is dropped here too, as in xnumtoumax.
    case LONGINT_INVALID_SUFFIX_CHAR_WITH_OVERFLOW:
      msgid = N_("invalid suffix in %s%s argument '%s'");
      break;
    case LONGINT_OVERFLOW:
      msgid = N_("%s%s argument '%s' too large");
      break;
    default:
      std::abort();
  }

  // opt_idx -1 prints "-C", -2 prints just "C".
  char const *hyphens = "--";
  // Declared outside the branch because option may point into it until the error call.
  char option_buffer[2];
  char const *option;
  if (opt_idx < 0) {
    // The pointer moves into "--", one step for -1 and two for -2. Lower indexes also move two, so
    // it never passes the terminating NUL.
    hyphens += opt_idx < -2 ? 2 : -opt_idx;
    option_buffer[0] = c;
    option_buffer[1] = '\0';
    option = option_buffer;
  } else {
    option = long_options[opt_idx].name;
  }
  error(exit_failure, 0, _(msgid), hyphens, option, arg);
  // Keeps the promise not to return, should error come back.
  std::abort();
}

}  // namespace tessu
