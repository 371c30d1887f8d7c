// Decimal conversion written backwards from the end of the caller's buffer.
#include "lib/inttostr.h"

namespace tessu {

char *umaxtostr(std::uintmax_t v, char *buf) {
  char *p = buf + INT_BUFSIZE_BOUND - 1;
  *p = '\0';
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return p;
}

char *imaxtostr(std::intmax_t v, char *buf) {
  if (v >= 0) return umaxtostr(static_cast<std::uintmax_t>(v), buf);
  // Work on the negative value so that the most negative one needs no negation; C++
  // truncates the quotient towards zero, so each remainder lies in -9..0.
  char *p = buf + INT_BUFSIZE_BOUND - 1;
  *p = '\0';
  do {
    *--p = static_cast<char>('0' - v % 10);
    v /= 10;
  } while (v != 0);
  *--p = '-';
  return p;
}

}  // namespace tessu
