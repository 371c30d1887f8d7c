// Link-time wrapper of strcoll for the lister's test build tave_strcoll_faulty: the platform's
// collation never fails on demand, so this one fails (errno EINVAL) whenever either name
// contains the text of TAVE_FAULT_STRCOLL, and collates normally otherwise.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

extern "C" {
int __real_strcoll(char const *a, char const *b);

int __wrap_strcoll(char const *a, char const *b) {
  static char const *marker = getenv("TAVE_FAULT_STRCOLL");
  if (marker && *marker && (strstr(a, marker) || strstr(b, marker))) {
    errno = EINVAL;
    return 0;
  }
  return __real_strcoll(a, b);
}
}
