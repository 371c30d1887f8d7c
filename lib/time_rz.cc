#include "lib/time_rz.h"

#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

namespace tessu {

// Big enough for the TZ text of most zones and a handful of abbreviations in one allocation.
static constexpr size_t ABBR_SIZE_MIN = 59;

struct tm_zone {
  tm_zone *next;      // more abbreviations, when this record filled up
  char tz_is_set;     // false: stands for an unset TZ
  size_t abbrs_size;  // bytes in abbrs
  // The TZ text (when set), then NUL-terminated abbreviations; an empty one ends the list.
  char abbrs[];
};

// Marks "the environment already holds the wanted zone": nothing to restore.
static timezone_t const local_tz = reinterpret_cast<timezone_t>(1);

timezone_t tzalloc(char const *name) {
  size_t name_size = name ? strlen(name) + 1 : 0;
  size_t abbr_size = name_size + 1 < ABBR_SIZE_MIN ? ABBR_SIZE_MIN : name_size + 1;
  auto *tz = static_cast<tm_zone *>(malloc(offsetof(tm_zone, abbrs) + abbr_size));
  if (!tz) return nullptr;
  tz->next = nullptr;
  tz->tz_is_set = name != nullptr;
  tz->abbrs_size = abbr_size;
  if (name) memcpy(tz->abbrs, name, name_size);
  tz->abbrs[name_size] = '\0';
  return tz;
}

void tzfree(timezone_t tz) {
  if (tz == local_tz) return;
  while (tz) {
    timezone_t next = tz->next;
    free(tz);
    tz = next;
  }
}

// The platform may point tm_zone into storage that changes once TZ is switched back, so the
// abbreviation is copied into `tz`, once per distinct abbreviation.
static bool save_abbr(timezone_t tz, struct tm *tm) {
  char const *zone = tm->tm_zone;
  if (!zone ||
      (reinterpret_cast<char const *>(tm) <= zone && zone < reinterpret_cast<char const *>(tm + 1)))
    return true;
  char const *zone_copy = "";
  if (*zone) {
    char *p = tz->abbrs;
    while (strcmp(p, zone) != 0) {
      bool at_list_end = !*p && !(p == tz->abbrs && tz->tz_is_set);
      if (at_list_end) {
        size_t zone_size = strlen(zone) + 1;
        // Room for the abbreviation and the empty one that ends the list.
        if (zone_size < static_cast<size_t>(tz->abbrs + tz->abbrs_size - p)) {
          memcpy(p, zone, zone_size);
          p[zone_size] = '\0';
        } else {
          tz = tz->next = tzalloc(zone);
          if (!tz) return false;
          tz->tz_is_set = 0;
          p = tz->abbrs;
        }
        break;
      }
      p += strlen(p) + 1;
      if (!*p && tz->next) {
        tz = tz->next;
        p = tz->abbrs;
      }
    }
    zone_copy = p;
  }
  tm->tm_zone = zone_copy;
  return true;
}

static bool change_env(timezone_t tz) {
  if ((tz->tz_is_set ? setenv("TZ", tz->abbrs, 1) : unsetenv("TZ")) != 0) return false;
  tzset();
  return true;
}

// Installs `tz` in the environment. Returns the zone to restore afterwards, local_tz when
// nothing changed, or null with errno set.
static timezone_t set_tz(timezone_t tz) {
  char const *env_tz = getenv("TZ");
  if (env_tz ? tz->tz_is_set && strcmp(tz->abbrs, env_tz) == 0 : !tz->tz_is_set) return local_tz;
  timezone_t old_tz = tzalloc(env_tz);
  if (!old_tz) return nullptr;
  if (!change_env(tz)) {
    int saved_errno = errno;
    tzfree(old_tz);
    errno = saved_errno;
    return nullptr;
  }
  return old_tz;
}

// Puts back the zone set_tz replaced, keeping the caller's errno unless the restore fails.
static bool revert_tz(timezone_t old_tz) {
  if (old_tz == local_tz) return true;
  int saved_errno = errno;
  bool ok = change_env(old_tz);
  if (!ok) saved_errno = errno;
  tzfree(old_tz);
  errno = saved_errno;
  return ok;
}

struct tm *localtime_rz(timezone_t tz, time_t const *t, struct tm *tm) {
  if (!tz) return gmtime_r(t, tm);
  timezone_t old_tz = set_tz(tz);
  if (!old_tz) return nullptr;
  bool abbr_saved = localtime_r(t, tm) && save_abbr(tz, tm);
  if (revert_tz(old_tz) && abbr_saved) return tm;
  return nullptr;
}

static bool same_fields(struct tm const &a, struct tm const &b) {
  return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour &&
         a.tm_mday == b.tm_mday && a.tm_mon == b.tm_mon && a.tm_year == b.tm_year &&
         (a.tm_isdst < 0 || b.tm_isdst < 0 || !a.tm_isdst == !b.tm_isdst);
}

time_t mktime_z(timezone_t tz, struct tm *tm) {
  if (!tz) return timegm(tm);
  timezone_t old_tz = set_tz(tz);
  if (!old_tz) return -1;
  struct tm tm_1 = *tm;
  time_t t = mktime(&tm_1);
  bool ok;
  if (t != -1) {
    ok = save_abbr(tz, &tm_1);
  } else {
    // -1 is also one second before the Epoch: it is an answer when that time reads back as
    // the normalised input.
    struct tm probe;
    if (localtime_r(&t, &probe) && same_fields(probe, tm_1)) {
      ok = save_abbr(tz, &tm_1);
    } else {
      ok = false;
      errno = EOVERFLOW;
    }
  }
  if (revert_tz(old_tz) && ok) {
    *tm = tm_1;
    return t;
  }
  return -1;
}

void gettime(struct timespec *ts) {
  if (clock_gettime(CLOCK_REALTIME, ts) == 0) return;
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  ts->tv_sec = tv.tv_sec;
  ts->tv_nsec = tv.tv_usec * 1000;
}

struct timespec current_timespec() {
  struct timespec ts;
  gettime(&ts);
  return ts;
}

}  // namespace tessu
