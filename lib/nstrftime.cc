#include "lib/nstrftime.h"

#include <ctype.h>
#include <limits.h>
#include <stdint.h>
#include <string.h>

namespace tessu {

namespace {

// How one directive's result is placed: the parsed flags, width and modifier.
struct directive {
  int pad = 0;  // 0 (the conversion's default), '_', '-' or '0'
  bool upcase = false;
  bool downcase = false;
  bool swap_case = false;  // '#': meaning depends on the conversion
  int width = -1;          // -1: none given
  char modifier = 0;       // 0, 'E' or 'O'
};

// Appends pieces to the output, or only counts them when there is no output buffer. Each
// piece must leave room for the final NUL, else the whole result fails.
class output {
 public:
  output(char *s, size_t maxsize) : p_(s), maxsize_(s ? maxsize : SIZE_MAX) {}

  size_t length() const { return i_; }
  void terminate() {
    if (p_ && maxsize_ != 0) *p_ = '\0';
  }

  // Adds the n bytes that fill(dest) writes, right-aligned in d's width. The '-' flag leaves
  // texts padded: it only keeps numbers from being padded, which signed_digits sees to.
  template <class Fill>
  bool add(directive const &d, size_t n, Fill fill) {
    size_t w = d.width < 0 ? 0 : static_cast<size_t>(d.width);
    size_t incr = n < w ? w : n;
    if (incr >= maxsize_ - i_) return false;
    if (p_) {
      if (n < w) {
        memset(p_, d.pad == '0' ? '0' : ' ', w - n);
        p_ += w - n;
      }
      fill(p_);
      p_ += n;
    }
    i_ += incr;
    return true;
  }

  bool add_text(directive const &d, char const *text, size_t n) {
    return add(d, n, [&](char *dest) {
      for (size_t k = 0; k < n; k++) {
        unsigned char c = text[k];
        dest[k] = d.downcase ? tolower(c) : d.upcase ? toupper(c) : c;
      }
    });
  }

  bool add_spaces(size_t n) {
    if (n >= maxsize_ - i_) return false;
    if (p_) {
      memset(p_, ' ', n);
      p_ += n;
    }
    i_ += n;
    return true;
  }

 private:
  char *p_;
  size_t i_ = 0;
  size_t maxsize_;
};

constexpr long long tm_year_base = 1900;

bool is_leap(long long year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days since the Monday that starts the first ISO week of the year that holds day `yday`
// (weekday `wday`); negative when the day falls in the previous year's last week.
int iso_week_days(int yday, int wday) {
  constexpr int big_enough_multiple_of_7 = (366 / 7 + 2) * 7;
  return yday - (yday - wday + 4 + big_enough_multiple_of_7) % 7 + 4 - 1;
}

struct iso_week {
  long long year;
  int week;
};

iso_week iso_week_of(struct tm const *tp) {
  long long year = tp->tm_year + tm_year_base;
  int days = iso_week_days(tp->tm_yday, tp->tm_wday);
  if (days < 0) {
    year--;
    days = iso_week_days(tp->tm_yday + (365 + is_leap(year)), tp->tm_wday);
  } else {
    int d = iso_week_days(tp->tm_yday - (365 + is_leap(year)), tp->tm_wday);
    if (d >= 0) {
      year++;
      days = d;
    }
  }
  return {year, days / 7 + 1};
}

unsigned long long magnitude(long long v) {
  return v < 0 ? -static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
}

class formatter {
 public:
  formatter(char *s, size_t maxsize, struct tm const *tp, timezone_t tz, int ns)
      : out_(s, maxsize), tp_(tp), tz_(tz), ns_(ns) {}

  // Formats all of `format`; false when the result does not fit.
  bool run(char const *format, bool upcase);
  output &out() { return out_; }

 private:
  bool directive_at(char const *&f, bool upcase);
  bool conversion(directive &d, char const *percent, char const *&f);
  bool number(directive d, int digits, long long value, char conv, int default_pad = '0');
  bool signed_digits(directive d, int digits, bool negative, unsigned long long u,
                     bool always_sign = false, unsigned colon_mask = 0);
  bool numeric_zone(directive const &d, int colons);
  bool platform(directive const &d, char conv, char modifier);
  bool subformat(directive const &d, char const *subfmt);
  // What is not a conversion is copied as written: padded, but never case-converted.
  bool copy_directive(directive d, char const *percent, char const *last) {
    d.upcase = d.downcase = false;
    return out_.add_text(d, percent, last - percent + 1);
  }

  output out_;
  struct tm const *tp_;
  timezone_t tz_;
  int ns_;
};

bool formatter::run(char const *format, bool upcase) {
  for (char const *f = format; *f; f++) {
    if (*f != '%') {
      if (!out_.add_text(directive{}, f, 1)) return false;
      continue;
    }
    if (!directive_at(f, upcase)) return false;
  }
  out_.terminate();
  return true;
}

// Parses the directive whose '%' is at f and leaves f at its last character.
bool formatter::directive_at(char const *&f, bool upcase) {
  char const *percent = f;
  directive d;
  d.upcase = upcase;
  for (;;) {
    switch (*++f) {
      case '_':
      case '-':
      case '0':
        d.pad = *f;
        continue;
      case '^':
        d.upcase = true;
        continue;
      case '#':
        d.swap_case = true;
        continue;
      default:
        break;
    }
    break;
  }
  if (isdigit(static_cast<unsigned char>(*f))) {
    d.width = 0;
    do {
      int digit = *f - '0';
      d.width = d.width > (INT_MAX - digit) / 10 ? INT_MAX : d.width * 10 + digit;
    } while (isdigit(static_cast<unsigned char>(*++f)));
  }
  if (*f == 'E' || *f == 'O') d.modifier = *f++;
  return conversion(d, percent, f);
}

bool formatter::conversion(directive &d, char const *percent, char const *&f) {
  struct tm const *tp = tp_;
  char const conv = *f;
  char const mod = d.modifier;
  long long year = tp->tm_year + tm_year_base;
  int hour12 = tp->tm_hour % 12 == 0 ? 12 : tp->tm_hour % 12;

  switch (conv) {
    case '%':
      if (mod) break;
      return out_.add_text(d, "%", 1);

    case 'a':
    case 'A':
    case 'b':
    case 'h':
    case 'B':
      if (mod) break;
      if (d.swap_case) d.upcase = true;
      return platform(d, conv, 0);

    case 'c':
    case 'x':
    case 'X':
      if (mod == 'O') break;
      return platform(d, conv, mod);
    case 'r':
      return platform(d, conv, 0);

    case 'P':
      d.downcase = true;
      return platform(d, 'p', 0);
    case 'p':
      if (d.swap_case) {
        d.upcase = false;
        d.downcase = true;
      }
      return platform(d, conv, 0);

    case 'C':
      if (mod == 'E') return platform(d, conv, mod);
      if (mod == 'O' && year >= 0) return platform(d, conv, mod);
      return signed_digits(d, 2, year < 0, magnitude(year) / 100);

    case 'D':
      if (mod) break;
      return subformat(d, "%m/%d/%y");
    case 'F':
      if (mod) break;
      return subformat(d, "%Y-%m-%d");
    case 'R':
      return subformat(d, "%H:%M");
    case 'T':
      return subformat(d, "%H:%M:%S");

    case 'd':
      if (mod == 'E') break;
      return number(d, 2, tp->tm_mday, conv);
    case 'e':
      if (mod == 'E') break;
      return number(d, 2, tp->tm_mday, conv, '_');
    case 'H':
      if (mod == 'E') break;
      return number(d, 2, tp->tm_hour, conv);
    case 'I':
      if (mod == 'E') break;
      return number(d, 2, hour12, conv);
    case 'k':
      if (mod == 'E') break;
      return number(d, 2, tp->tm_hour, conv, '_');
    case 'l':
      if (mod == 'E') break;
      return number(d, 2, hour12, conv, '_');
    case 'j':
      if (mod == 'E') break;
      return number(d, 3, tp->tm_yday + 1LL, conv);
    case 'm':
      if (mod == 'E') break;
      return number(d, 2, tp->tm_mon + 1LL, conv);
    case 'M':
      if (mod == 'E') break;
      return number(d, 2, tp->tm_min, conv);
    case 'S':
      if (mod == 'E') break;
      return number(d, 2, tp->tm_sec, conv);
    case 'q':
      if (mod == 'E') break;
      return number(d, 1, ((tp->tm_mon * 11) >> 5) + 1, conv);
    case 'w':
      if (mod == 'E') break;
      return number(d, 1, tp->tm_wday, conv);
    case 'u':
      d.modifier = 0;
      return number(d, 1, (tp->tm_wday - 1 + 7) % 7 + 1, conv);
    case 'U':
      if (mod == 'E') break;
      return number(d, 2, (tp->tm_yday - tp->tm_wday + 7) / 7, conv);
    case 'W':
      if (mod == 'E') break;
      return number(d, 2, (tp->tm_yday - (tp->tm_wday - 1 + 7) % 7 + 7) / 7, conv);

    case 'G':
    case 'g':
    case 'V': {
      if (mod == 'E') break;
      iso_week iw = iso_week_of(tp);
      if (conv == 'V') return number(d, 2, iw.week, conv);
      if (conv == 'g') return number(d, 2, static_cast<long long>(magnitude(iw.year % 100)), conv);
      if (mod == 'O' && iw.year >= 0) return platform(d, conv, mod);
      return signed_digits(d, 4, iw.year < 0, magnitude(iw.year));
    }

    case 'y':
      if (mod == 'E') return platform(d, conv, mod);
      return number(d, 2, static_cast<long long>(magnitude(year % 100)), conv);
    case 'Y':
      if (mod == 'E') return platform(d, conv, mod);
      if (mod == 'O') break;
      return signed_digits(d, 4, year < 0, magnitude(year));

    case 'N': {
      if (mod == 'E') break;
      // A width below nine is a precision: that many leading digits.
      long long value = ns_;
      int digits = 9;
      if (d.width >= 0) {
        for (int j = d.width; j < 9; j++) value /= 10;
        digits = d.width;
      }
      return number(d, digits, value, conv);
    }

    case 's': {
      struct tm copy = *tp;
      long long t = mktime_z(tz_, &copy);
      d.modifier = 0;
      return number(d, 1, t, conv);
    }

    case 'n':
      return out_.add_text(d, "\n", 1);
    case 't':
      return out_.add_text(d, "\t", 1);

    case 'Z': {
      if (d.swap_case) {
        d.upcase = false;
        d.downcase = true;
      }
      char const *zone = tp->tm_zone ? tp->tm_zone : "";
      return out_.add_text(d, zone, strlen(zone));
    }
    case 'z':
      return numeric_zone(d, 0);
    case ':': {
      int colons = 1;
      while (f[colons] == ':') colons++;
      if (f[colons] != 'z') break;
      f += colons;
      if (colons > 3) break;
      return numeric_zone(d, colons);
    }

    case '\0':
      // A '%' (with flags or width) at the very end of the format is copied as it stands.
      --f;
      break;
    default:
      break;
  }
  return copy_directive(d, percent, f);
}

// A numeric conversion. The 'O' modifier asks for the locale's alternative digits, which
// only the platform knows.
bool formatter::number(directive d, int digits, long long value, char conv, int default_pad) {
  if (d.modifier == 'O' && value >= 0) return platform(d, conv, 'O');
  if (d.pad == 0) d.pad = default_pad;
  return signed_digits(d, digits, value < 0, magnitude(value));
}

// Writes the sign and the digits of u in a field of max(digits, width): zero padding goes
// after the sign, space padding before it. A set bit of colon_mask puts a ':' before the
// digit at that position, counted from the right.
bool formatter::signed_digits(directive d, int digits, bool negative, unsigned long long u,
                              bool always_sign, unsigned colon_mask) {
  char buf[64];
  char *end = buf + sizeof buf;
  char *bufp = end;
  do {
    if (colon_mask & 1) *--bufp = ':';
    colon_mask >>= 1;
    *--bufp = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0 || colon_mask != 0);

  if (d.pad == 0) d.pad = '0';
  // A width narrower than the conversion's own digits never shortens it: %1d is still "07".
  if (d.width < digits) d.width = digits;
  if (d.pad == '-') d.width = 0;
  char sign = negative ? '-' : always_sign ? '+' : 0;
  int numlen = end - bufp;
  long long shortage = static_cast<long long>(d.width) - (sign != 0) - numlen;
  int padding = shortage <= 0 ? 0 : static_cast<int>(shortage);
  if (sign) {
    if (d.pad == '_') {
      if (!out_.add_spaces(padding)) return false;
      d.width -= padding;
    }
    directive bare = d;
    bare.width = 0;
    if (!out_.add_text(bare, &sign, 1)) return false;
    d.width--;
  }
  return out_.add(d, numlen, [&](char *dest) { memcpy(dest, bufp, numlen); });
}

bool formatter::numeric_zone(directive const &d, int colons) {
  struct tm const *tp = tp_;
  if (tp->tm_isdst < 0) return true;
  long diff = tp->tm_gmtoff;
  char const *zone = tp->tm_zone ? tp->tm_zone : "";
  // "-00" style zones mark an unspecified local offset: a zero offset then reads as minus.
  bool negative = diff < 0 || (diff == 0 && zone[0] == '-');
  unsigned long long a = magnitude(diff);
  unsigned long long hours = a / 3600, mins = a / 60 % 60, secs = a % 60;
  if (colons == 3) colons = secs ? 2 : mins ? 1 : 4;
  switch (colons) {
    case 0:
      return signed_digits(d, 5, negative, hours * 100 + mins, true);
    case 1:
      return signed_digits(d, 6, negative, hours * 100 + mins, true, 04);
    case 2:
      return signed_digits(d, 9, negative, hours * 10000 + mins * 100 + secs, true, 024);
    default:
      return signed_digits(d, 3, negative, hours, true);
  }
}

// The platform formats locale-dependent texts. The leading space tells a failure (0) from an
// empty result.
bool formatter::platform(directive const &d, char conv, char modifier) {
  char ufmt[5];
  char *u = ufmt;
  *u++ = ' ';
  *u++ = '%';
  if (modifier) *u++ = modifier;
  *u++ = conv;
  *u = '\0';
  char ubuf[1024];
  size_t len = strftime(ubuf, sizeof ubuf, ufmt, tp_);
  if (len == 0) return true;
  return out_.add_text(d, ubuf + 1, len - 1);
}

// %D, %F, %R and %T: formatted with the same time and case request, then placed as one text.
bool formatter::subformat(directive const &d, char const *subfmt) {
  formatter counter(nullptr, 0, tp_, tz_, ns_);
  counter.run(subfmt, d.upcase);
  size_t len = counter.out().length();
  return out_.add(d, len, [&](char *dest) {
    formatter inner(dest, len + 1, tp_, tz_, ns_);
    inner.run(subfmt, d.upcase);
  });
}

}  // namespace

size_t nstrftime(char *s, size_t maxsize, char const *format, struct tm const *tp, timezone_t tz,
                 int ns) {
  formatter f(s, maxsize, tp, tz, ns);
  if (!f.run(format, false)) return 0;
  return f.out().length();
}

}  // namespace tessu
