#include "lib/xalloc.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "lib/error.h"
#include "lib/gettext.h"

namespace tessu {

namespace {

// The product n * s, or die when it overflows or exceeds the largest signed size.
size_t checked_size(size_t n, size_t s) {
  size_t bytes;
  if (__builtin_mul_overflow(n, s, &bytes) || bytes > static_cast<size_t>(PTRDIFF_MAX))
    xalloc_die();
  return bytes;
}

}  // namespace

void xalloc_die() {
  error(exit_failure, 0, "%s", _("memory exhausted"));
  // error returns only when exit_failure is 0, which must not pass for success.
  abort();
}

void *xmalloc(size_t n) {
  void *p = malloc(n);
  if (!p && n != 0) xalloc_die();
  return p;
}

void *xnmalloc(size_t n, size_t s) { return xmalloc(checked_size(n, s)); }

char *xcharalloc(size_t n) { return static_cast<char *>(xmalloc(n)); }

void *xzalloc(size_t s) {
  void *p = xmalloc(s);
  if (s) memset(p, 0, s);
  return p;
}

void *xcalloc(size_t n, size_t s) {
  checked_size(n, s);
  void *p = calloc(n, s);
  if (!p) xalloc_die();
  return p;
}

void *xrealloc(void *p, size_t n) {
  if (n == 0 && p) {
    free(p);
    return nullptr;
  }
  void *r = realloc(p, n);
  if (!r && n != 0) xalloc_die();
  return r;
}

void *xnrealloc(void *p, size_t n, size_t s) { return xrealloc(p, checked_size(n, s)); }

void *x2nrealloc(void *p, size_t *pn, size_t s) {
  size_t n = *pn;
  if (!p) {
    if (n == 0) {
      // A first allocation of this many bytes is cheap for every malloc.
      constexpr size_t default_bytes = 16 * sizeof(size_t);
      n = default_bytes / s;
      n += !n;
    }
    checked_size(n, s);
  } else {
    constexpr size_t limit = static_cast<size_t>(PTRDIFF_MAX) / 3 * 2;
    if (n >= limit / s) xalloc_die();
    n += n / 2 + 1;
  }
  *pn = n;
  return xrealloc(p, n * s);
}

void *x2realloc(void *p, size_t *pn) { return x2nrealloc(p, pn, 1); }

void *xmemdup(void const *p, size_t s) {
  void *r = xmalloc(s);
  if (s) memcpy(r, p, s);
  return r;
}

char *xstrdup(char const *text) {
  return static_cast<char *>(xmemdup(text, strlen(text) + 1));
}

}  // namespace tessu
