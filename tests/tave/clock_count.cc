// Link-time wrapper that counts readings of the real-time clock, so that a test can see how
// often a listing asks for the current time, and can pin the time the clock reports so that
// the limits between recent and old time stamps are hit to the nanosecond. Linked only into
// tave_clock_count.
//
// TAVE_CLOCK_COUNT_FILE=PATH  at exit, the number of readings is written to PATH
// TAVE_CLOCK_NOW=SECONDS.NANOSECONDS  every reading of the real-time clock gives this time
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

bool pinned_now(struct timespec *ts) {
  char const *now = getenv("TAVE_CLOCK_NOW");
  if (!now) return false;
  long long sec;
  long nsec;
  if (sscanf(now, "%lld.%9ld", &sec, &nsec) != 2) return false;
  ts->tv_sec = static_cast<time_t>(sec);
  ts->tv_nsec = nsec;
  return true;
}
}  // namespace

extern "C" {
int __real_clock_gettime(clockid_t id, struct timespec *ts);

int __wrap_clock_gettime(clockid_t id, struct timespec *ts) {
  if (id == CLOCK_REALTIME) {
    ++readings;
    if (pinned_now(ts)) return 0;
  }
  return __real_clock_gettime(id, ts);
}
}
