// Time-zone objects: broken-down time in a zone named by a TZ text, without leaving the
// process's own TZ changed, plus the current real time with nanosecond resolution.
// Not thread-safe: conversions switch TZ in the environment for their duration.
#pragma once

#include <time.h>

namespace tessu {

struct tm_zone;
// A time zone; null means UTC. Owned by whoever called tzalloc.
typedef struct tm_zone *timezone_t;

// A zone for the TZ text `name`; null `name` stands for an unset TZ.
// Returns null when memory runs out.
timezone_t tzalloc(char const *name);

// Frees `tz` and everything it holds. No effect on null.
void tzfree(timezone_t tz);

// Broken-down time of *t in zone `tz` into *tm (UTC for a null `tz`). tm->tm_zone stays valid
// as long as `tz` lives. Returns `tm`, or null with errno set when the conversion, keeping
// the abbreviation or restoring TZ failed.
struct tm *localtime_rz(timezone_t tz, time_t const *t, struct tm *tm);

// Inverse of localtime_rz: normalises *tm and returns its calendar time, or -1 with errno
// set on failure (-1 itself is returned when it is the true answer).
time_t mktime_z(timezone_t tz, struct tm *tm);

// Stores the current real time in *ts.
void gettime(struct timespec *ts);

// The current real time.
struct timespec current_timespec();

}  // namespace tessu
