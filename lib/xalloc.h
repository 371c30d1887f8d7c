// Allocation that never reports failure: every x-allocator returns usable memory or ends the
// process through xalloc_die ("memory exhausted", status exit_failure). Arrays grow by
// n -> n + n/2 + 1 through x2nrealloc. Callers own and free what they get.
#pragma once

#include <stddef.h>

namespace tessu {

// Prints "memory exhausted" through error with exit_failure; aborts if that returns.
[[noreturn]] void xalloc_die();

// malloc(n); for n == 0 the platform's result (possibly null) is returned as is.
void *xmalloc(size_t n) __attribute__((malloc, alloc_size(1)));
// n * s bytes; a product that overflows or exceeds PTRDIFF_MAX is fatal.
void *xnmalloc(size_t n, size_t s) __attribute__((malloc, alloc_size(1, 2)));
char *xcharalloc(size_t n) __attribute__((malloc, alloc_size(1)));
// s zero bytes.
void *xzalloc(size_t s) __attribute__((malloc, alloc_size(1)));
// calloc(n, s) with the overflow rule of xnmalloc; never null, not even for a zero request.
void *xcalloc(size_t n, size_t s) __attribute__((malloc, alloc_size(1, 2)));

// realloc(p, n). For n == 0 and p non-null: frees p and returns null (not a failure).
void *xrealloc(void *p, size_t n) __attribute__((alloc_size(2)));
// xrealloc to n * s bytes with the overflow rule of xnmalloc.
void *xnrealloc(void *p, size_t n, size_t s) __attribute__((alloc_size(2, 3)));

// Grows the array p of *pn elements of size s and stores the new count in *pn.
// A null p starts at *pn elements, or at 16 * sizeof(size_t) / s (at least 1) when *pn is 0;
// a non-null p grows to *pn + *pn / 2 + 1 elements. Fatal when the size would exceed
// the largest signed size (for growth: when *pn >= (PTRDIFF_MAX / 3 * 2) / s).
void *x2nrealloc(void *p, size_t *pn, size_t s);
// x2nrealloc with element size 1.
void *x2realloc(void *p, size_t *pn);

// A new copy of the s bytes at p.
void *xmemdup(void const *p, size_t s) __attribute__((malloc, alloc_size(2)));
// A new copy of the NUL-terminated text.
char *xstrdup(char const *text) __attribute__((malloc));

}  // namespace tessu
