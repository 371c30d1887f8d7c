// Link-time wrapper that counts the heap allocations the lister's own code makes, so that a
// test can see whether the work per listed file allocates. Linked only into tave_alloc_count.
//
// TAVE_ALLOC_COUNT_FILE=PATH  at exit, the number of allocations is written to PATH
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {
unsigned long allocations;

void report_allocations() {
  char const *path = getenv("TAVE_ALLOC_COUNT_FILE");
  if (!path) return;
  if (FILE *f = fopen(path, "w")) {
    fprintf(f, "%lu\n", allocations);
    fclose(f);
  }
}

// Registered before main registers its own exit work, so it runs after all of it.
__attribute__((constructor)) void install_report() { atexit(report_allocations); }
}  // namespace

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t n, size_t size);
void *__real_realloc(void *p, size_t size);
char *__real_strdup(char const *s);
char *__real_strndup(char const *s, size_t n);

void *__wrap_malloc(size_t size) {
  ++allocations;
  return __real_malloc(size);
}
void *__wrap_calloc(size_t n, size_t size) {
  ++allocations;
  return __real_calloc(n, size);
}
void *__wrap_realloc(void *p, size_t size) {
  ++allocations;
  return __real_realloc(p, size);
}
char *__wrap_strdup(char const *s) {
  ++allocations;
  return __real_strdup(s);
}
char *__wrap_strndup(char const *s, size_t n) {
  ++allocations;
  return __real_strndup(s, n);
}
}
