/*
 * Converts fixed instants in a chosen zone and back while the process's TZ usually names a
 * different one. TzGuard fixes TZ first, Zone then owns the zone object, and the checks compare
 * fields, abbreviations and the TZ text left behind. The named zones are written as POSIX rules,
 * so their expected values need no zone database. Abbreviation pointers lead into the zone object,
 * so they are checked while it is alive.
 */
#include "lib/time_rz.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <optional>
#include <string>

namespace tessu {
namespace {

// Sets TZ for one test and puts the previous value back.
class TzGuard {
 public:
  explicit TzGuard(char const *value) {
    // The text is copied because the setenv or unsetenv that follows may invalidate what getenv
    // returned. An empty optional records that TZ was unset, which differs from an empty text.
    if (char const *old = getenv("TZ")) saved_ = old;
    set(value);
  }
  ~TzGuard() { set(saved_ ? saved_->c_str() : nullptr); }
  static void set(char const *value) {
    if (value)
      setenv("TZ", value, 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// tm_zone is incomplete here and its memory comes from malloc, so the default delete does not fit;
// tzfree also releases continuation records.
struct ZoneDeleter {
  void operator()(tm_zone *tz) const { tzfree(tz); }
};
using Zone = std::unique_ptr<tm_zone, ZoneDeleter>;

constexpr time_t winter = 1704621845;  // 2024-01-07 10:04:05 UTC
constexpr time_t summer = 1720346645;  // 2024-07-07 10:04:05 UTC
// POSIX counts offsets westward, so -1 is one hour east of UTC. Summer time runs from the last
// Sunday of March to the last Sunday of October: winter reads as 11:04:05, summer as 12:04:05.
char const cet[] = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(LocaltimeRz, ConvertsInTheZoneAndLeavesTzAlone) {
  char const *const process_tzs[] = {"UTC0", "", nullptr};
  for (char const *process_tz : process_tzs) {
    SCOPED_TRACE(process_tz ? process_tz : "(unset)");
    TzGuard guard(process_tz);
    Zone zone(tzalloc(cet));
    ASSERT_TRUE(zone);
    struct tm tm;
    ASSERT_EQ(localtime_rz(zone.get(), &winter, &tm), &tm);
    EXPECT_EQ(tm.tm_hour, 11);
    EXPECT_EQ(tm.tm_gmtoff, 3600);
    EXPECT_STREQ(tm.tm_zone, "CET");
    char const *now = getenv("TZ");
    if (process_tz) {
      EXPECT_STREQ(now, process_tz);
    } else {
      EXPECT_EQ(now, nullptr);
    }
  }
}

TEST(LocaltimeRz, AnUnsetZoneIsTheSystemDefaultAndTzComesBack) {
  TzGuard guard(nullptr);
  struct tm expected;
  ASSERT_TRUE(localtime_r(&winter, &expected));
  // TZ now differs from the unset zone, so the conversion has to remove the variable and then put
  // this text back.
  TzGuard::set(cet);
  Zone unset(tzalloc(nullptr));
  struct tm tm;
  ASSERT_EQ(localtime_rz(unset.get(), &winter, &tm), &tm);
  EXPECT_EQ(tm.tm_hour, expected.tm_hour);
  EXPECT_EQ(tm.tm_gmtoff, expected.tm_gmtoff);
  EXPECT_STREQ(getenv("TZ"), cet);
}

TEST(LocaltimeRz, NullZoneIsUtc) {
  TzGuard guard(cet);
  struct tm tm;
  ASSERT_EQ(localtime_rz(nullptr, &winter, &tm), &tm);
  EXPECT_EQ(tm.tm_hour, 10);
  EXPECT_EQ(tm.tm_gmtoff, 0);
}

TEST(LocaltimeRz, AbbreviationsOutliveZoneSwitchesAndAreStoredOnce) {
  TzGuard guard("UTC0");
  Zone zone(tzalloc(cet));
  Zone other(tzalloc("<-0330>3:30"));
  struct tm w, s, w2, o;
  ASSERT_TRUE(localtime_rz(zone.get(), &winter, &w));
  ASSERT_TRUE(localtime_rz(zone.get(), &summer, &s));
  ASSERT_TRUE(localtime_rz(other.get(), &winter, &o));
  ASSERT_TRUE(localtime_rz(zone.get(), &winter, &w2));
  EXPECT_STREQ(w.tm_zone, "CET");
  EXPECT_STREQ(s.tm_zone, "CEST");
  EXPECT_STREQ(o.tm_zone, "-0330");
  // Compares addresses, not text: the later conversion must find the stored CET again.
  EXPECT_EQ(w.tm_zone, w2.tm_zone);
}

TEST(LocaltimeRz, LongAbbreviationsGoToContinuationRecords) {
  TzGuard guard("UTC0");
  std::string const a(40, 'A');
  std::string const b(45, 'B');
  // Each abbreviation is too long to share a record with the other.
  std::string const text = "<" + a + ">-1<" + b + ">,M3.5.0,M10.5.0/3";
  // The text takes 109 bytes of a 110-byte record, so neither name fits there. The A name (41
  // bytes) opens a record of 59; the 18 left cannot take the B name (46), which opens a third.
  Zone zone(tzalloc(text.c_str()));
  struct tm w, s, w2, s2;
  ASSERT_TRUE(localtime_rz(zone.get(), &winter, &w));
  ASSERT_TRUE(localtime_rz(zone.get(), &summer, &s));
  ASSERT_TRUE(localtime_rz(zone.get(), &winter, &w2));
  ASSERT_TRUE(localtime_rz(zone.get(), &summer, &s2));
  EXPECT_EQ(w.tm_zone, a);
  EXPECT_EQ(s.tm_zone, b);
  EXPECT_EQ(w.tm_zone, w2.tm_zone);
  EXPECT_EQ(s.tm_zone, s2.tm_zone);
  EXPECT_EQ(s.tm_gmtoff, 7200);
}

TEST(MktimeZ, InvertsLocaltimeRzAndNormalises) {
  TzGuard guard("UTC0");
  Zone zone(tzalloc(cet));
  for (time_t t : {winter, summer}) {
    struct tm tm;
    ASSERT_TRUE(localtime_rz(zone.get(), &t, &tm));
    EXPECT_EQ(mktime_z(zone.get(), &tm), t);
  }
  struct tm tm {};
  tm.tm_year = 124;
  tm.tm_mon = 0;
  tm.tm_mday = 38;  // 7 February
  tm.tm_hour = 11;
  tm.tm_isdst = -1;
  // 38 January 11:00 CET is 7 February 10:00 UTC: winter plus 31 days, less its 4 minutes 5
  // seconds.
  EXPECT_EQ(mktime_z(zone.get(), &tm), winter + 31 * 86400 - 4 * 60 - 5);
  EXPECT_EQ(tm.tm_mon, 1);
  EXPECT_EQ(tm.tm_mday, 7);
  EXPECT_STREQ(getenv("TZ"), "UTC0");
}

TEST(MktimeZ, MinusOneIsAValidAnswerOneSecondBeforeTheEpoch) {
  TzGuard guard(cet);
  Zone zone(tzalloc("UTC0"));
  struct tm tm {};
  tm.tm_year = 69;
  tm.tm_mon = 11;
  tm.tm_mday = 31;
  tm.tm_hour = 23;
  tm.tm_min = 59;
  tm.tm_sec = 59;
  tm.tm_wday = 6;  // wrong on purpose: normalisation corrects it
  // The return value alone looks like a failure; the corrected weekday and year day below show
  // that the conversion succeeded.
  EXPECT_EQ(mktime_z(zone.get(), &tm), -1);
  EXPECT_EQ(tm.tm_wday, 3);
  EXPECT_EQ(tm.tm_yday, 364);
  EXPECT_STREQ(tm.tm_zone, "UTC");

  struct tm bad {};
  bad.tm_year = bad.tm_mon = bad.tm_mday = bad.tm_hour = INT_MAX;  // beyond any year
  bad.tm_wday = 6;
  EXPECT_EQ(mktime_z(zone.get(), &bad), -1);
  EXPECT_EQ(bad.tm_wday, 6);  // a failure leaves the input alone
  EXPECT_STREQ(getenv("TZ"), cet);
}

TEST(MktimeZ, NullZoneIsUtc) {
  struct tm tm {};
  tm.tm_year = 70;
  tm.tm_mday = 2;
  // Midnight on 2 January 1970 is one day after the Epoch.
  EXPECT_EQ(mktime_z(nullptr, &tm), 86400);
}

TEST(Gettime, ReadsTheRealTime) {
  struct timespec ts;
  gettime(&ts);
  time_t now = time(nullptr);
  EXPECT_LE(ts.tv_sec, now);
  EXPECT_GE(ts.tv_sec, now - 2);
  EXPECT_GE(ts.tv_nsec, 0);
  EXPECT_LT(ts.tv_nsec, 1000000000);
}

}  // namespace
}  // namespace tessu
