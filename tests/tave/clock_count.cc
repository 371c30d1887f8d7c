// Link-time wrapper that counts readings of the real-time clock, so that a test can see how
// often a listing asks for the current time. Linked only into tave_clock_count.
//
// TAVE_CLOCK_COUNT_FILE=PATH  at exit, the number of readings is written to PATH
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

namespace {
unsigned long readings;

void report_readings() {
  char const *path = getenv("TAVE_CLOCK_COUNT_FILE");
  if (!path) return;
  if (FILE *f = fopen(path, "w")) {
    fprintf(f, "%lu\n", readings);
    fclose(f);
  }
}

// Registered before main registers its own exit work, so it runs after all of it.
__attribute__((constructor)) void install_report() { atexit(report_readings); }
}  // namespace

extern "C" {
int __real_clock_gettime(clockid_t id, struct timespec *ts);

int __wrap_clock_gettime(clockid_t id, struct timespec *ts) {
  if (id == CLOCK_REALTIME) ++readings;
  return __real_clock_gettime(id, ts);
}
}
