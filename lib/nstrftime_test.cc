/*
 * Checks nstrftime against fixed texts and, where the result depends on the locale, against the
 * platform's own strftime. Most tests break a fixed instant down in a chosen zone, then pass the
 * fields and the zone to a helper that formats twice, once into a buffer and once only counting.
 * The tests on room and huge widths call nstrftime directly, because they need failing or
 * unbounded results that the helper would reject. One test changes the process's locale and
 * environment, and puts both back before it reports a load failure.
 */
#include "lib/nstrftime.h"
#include "tests/support/temp_dir.h"

#include <ctype.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "lib/time_rz.h"

namespace tessu {
namespace {

struct ZoneDeleter {
  void operator()(tm_zone *tz) const { tzfree(tz); }
};
using Zone = std::unique_ptr<tm_zone, ZoneDeleter>;

constexpr time_t sample = 1704621845;  // Sunday 2024-01-07 10:04:05 UTC
// Nine different digits show which ones a precision keeps: %3N divides by ten six times and leaves
// 123.
constexpr int sample_ns = 123456789;

// Keeps the zone alongside the fields made with it, so the raw pointer that tests pass on stays
// valid as long as this object lives.
struct Broken {
  Zone zone;
  struct tm tm;
};

// EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so cannot be
// used in a function that returns one.
Broken broken_down(char const *tz_text, time_t t) {
  Broken b{Zone(tzalloc(tz_text)), {}};
  EXPECT_TRUE(localtime_rz(b.zone.get(), &t, &b.tm));
  return b;
}

// The result must stay below 1024 bytes and hold no NUL, as its length is compared with strlen.
// The second call, with a null buffer, must count exactly what the first one wrote.
std::string format(char const *fmt, struct tm const &tm, timezone_t tz, int ns = sample_ns) {
  char buf[1024];
  size_t n = nstrftime(buf, sizeof buf, fmt, &tm, tz, ns);
  EXPECT_EQ(n, strlen(buf)) << fmt;
  EXPECT_EQ(nstrftime(nullptr, 0, fmt, &tm, tz, ns), n) << "counting " << fmt;
  return std::string(buf, n);
}

// What the platform itself makes of one conversion.
std::string platform(char const *fmt, struct tm const &tm) {
  // Comparing with this instead of literal names keeps the expectations independent of how the
  // platform spells them.
  char buf[1024];
  size_t n = strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

// Works byte by byte, as the formatter's own case conversion does, so the two agree on multibyte
// text too. The cast is needed because toupper is undefined for negative values other than EOF.
std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Case {
  char const *format;
  std::string expected;
};

TEST(Nstrftime, NumericConversionsFlagsAndWidths) {
  // The date is a Sunday with tm_yday 6 and tm_wday 0, where the week rules differ most: %u gives
  // 7 but %w gives 0, and %W computes (6 - 6 + 7) / 7 = 1.
  Broken b = broken_down("UTC0", sample);
  Case const cases[] = {
      {"%Y-%m-%d %H:%M:%S", "2024-01-07 10:04:05"},
      {"%N", "123456789"},
      {"%3N", "123"},
      {"%1N", "1"},
      {"%12N", "000123456789"},
      {"%_12N", "   123456789"},
      {"%d", "07"},
      {"%_5d", "    7"},
      {"%-d", "7"},
      {"%e", " 7"},
      {"%-e", "7"},
      {"%05e", "00007"},
      {"%_H|%k|%-k|%l|%I", "10|10|10|10|10"},
      {"%j|%-j|%_j|%5j", "007|7|  7|00007"},
      {"%C|%y|%G|%g|%V", "20|24|2024|24|01"},
      {"%u|%w|%U|%W|%q", "7|0|01|01|1"},
      {"%s|%_12s|%-s", "1704621845|  1704621845|1704621845"},
      {"%D|%F|%R|%T", "01/07/24|2024-01-07|10:04|10:04:05"},
      {"%12T|%012T|%-12T", "    10:04:05|000010:04:05|    10:04:05"},  // "-" pads no text
      {"%_0d|%0_d", "07| 7"},  // the last pad flag wins
      {"a%nb%tc", "a\nb\tc"},
      {"%%|%5%", "%|    %"},
      {"%5n", "    \n"},
      {"%1d|%1e|%2j|%1H|%_1M", "07| 7|007|10| 4"},  // a narrow width keeps the digits
  };
  for (auto const &c : cases)
    EXPECT_EQ(format(c.format, b.tm, b.zone.get()), c.expected) << c.format;
}

// A width includes the sign: year -5 under %Y has four columns, so the minus leaves three for
// digits, giving -005. In the ISO cases, 2021-01-01 gets a negative day count in its own year, so
// it is recounted as day 366 of 2020, which gives week 53.
TEST(Nstrftime, YearsAndIsoWeeks) {
  struct {
    int year, mon, mday;
    char const *format;
    char const *expected;
  } const cases[] = {
      {999, 0, 1, "%Y", "0999"},
      {-5, 0, 1, "%Y", "-005"},
      {-5, 0, 1, "%_Y|%-Y|%_6Y", "  -5|-5|    -5"},
      {-5, 0, 1, "%y", "05"},
      {12345, 0, 1, "%Y|%C", "12345|123"},
      {2024, 11, 31, "%G|%g|%V|%j", "2025|25|01|366"},  // Tuesday: week 1 of the next year
      {2021, 0, 1, "%G|%g|%V", "2020|20|53"},           // Friday: last week of the year before
      {2024, 6, 7, "%q", "3"},
      {2024, 11, 7, "%q", "4"},
  };
  for (auto const &c : cases) {
    // Zeroed first so that the time of day is midnight; mon is zero-based, as in struct tm.
    struct tm tm {};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.mon;
    tm.tm_mday = c.mday;
    ASSERT_NE(mktime_z(nullptr, &tm), -1);  // fills in the weekday and day of the year
    EXPECT_EQ(format(c.format, tm, nullptr), c.expected) << c.format << " " << c.year;
  }
}

// POSIX zone strings count hours west of Greenwich, so 3:30 means -03:30. That offset is 12600
// seconds, which becomes the number 330, padded after the sign to -0330. %:::z shows only as many
// parts as the offset needs.
TEST(Nstrftime, NumericZones) {
  struct {
    char const *tz;
    char const *expected;
  } const cases[] = {
      {"UTC0", "+0000|+00:00|+00:00:00|+00|UTC"},
      {"<-0330>3:30", "-0330|-03:30|-03:30:00|-03:30|-0330"},
      {"<+0530>-5:30", "+0530|+05:30|+05:30:00|+05:30|+0530"},
      {"<+012345>-1:23:45", "+0123|+01:23|+01:23:45|+01:23:45|+012345"},
      {"<-00>0", "-0000|-00:00|-00:00:00|-00|-00"},  // unspecified local offset
      {"CET-1CEST,M3.5.0,M10.5.0/3", "+0100|+01:00|+01:00:00|+01|CET"},
  };
  for (auto const &c : cases) {
    Broken b = broken_down(c.tz, sample);
    EXPECT_EQ(format("%z|%:z|%::z|%:::z|%Z", b.tm, b.zone.get()), c.expected) << c.tz;
  }
  Broken b = broken_down("<-0330>3:30", sample);
  // The width counts the sign and colons and is written before the colons. The '-' flag drops the
  // leading zero of the hours as well.
  EXPECT_EQ(format("%8z|%_8z|%-z|%8:z", b.tm, b.zone.get()), "-0000330|    -330|-330|-0003:30");
  EXPECT_EQ(format("%3z|%4:z|%1:::z", b.tm, b.zone.get()), "-0330|-03:30|-03:30");
  // A negative tm_isdst means the zone is unknown, so the numeric forms produce nothing, which is
  // not a failure.
  b.tm.tm_isdst = -1;
  EXPECT_EQ(format("[%z%:z%::z%:::z]", b.tm, b.zone.get()), "[]");
}

TEST(Nstrftime, CaseFlags) {
  Broken b = broken_down("CET-1CEST,M3.5.0,M10.5.0/3", sample);
  struct tm const &tm = b.tm;
  timezone_t tz = b.zone.get();
  EXPECT_EQ(format("%^b", tm, tz), upper(platform("%b", tm)));
  // '#' depends on the conversion: names of days and months go to upper case, while %p and %Z go
  // to lower case.
  EXPECT_EQ(format("%#a|%#A|%#b|%#h|%#B", tm, tz), upper(platform("%a|%A|%b|%h|%B", tm)));
  EXPECT_EQ(format("%#Z|%^Z", tm, tz), "cet|CET");
  EXPECT_EQ(format("%#p|%P", tm, tz), lower(platform("%p|%p", tm)));
  EXPECT_EQ(format("%^c", tm, tz), upper(platform("%c", tm)));
  EXPECT_EQ(format("%^D", tm, tz), "01/07/24");
  EXPECT_EQ(format("%#d|%#D", tm, tz), "07|01/07/24");  // no effect elsewhere
  // The fill is worked out from the name's length, which must not exceed 10; a three-letter name
  // gets seven fill characters.
  std::string a = platform("%a", tm);
  EXPECT_EQ(format("%10a", tm, tz), std::string(10 - a.size(), ' ') + a);
  EXPECT_EQ(format("%010a", tm, tz), std::string(10 - a.size(), '0') + a);
  EXPECT_EQ(format("%^10a", tm, tz), std::string(10 - a.size(), ' ') + upper(a));
  EXPECT_EQ(format("%-10a|%-5Z", tm, tz), std::string(10 - a.size(), ' ') + a + "|  CET");
  EXPECT_EQ(format("%1a", tm, tz), a);
}

TEST(Nstrftime, ModifiersAcceptedIgnoredOrCopied) {
  Broken b = broken_down("UTC0", sample);
  struct tm const &tm = b.tm;
  timezone_t tz = b.zone.get();
  // Accepted: handed to the platform with the modifier.
  for (char const *f : {"%Ec", "%EC", "%Ex", "%EX", "%Ey", "%EY", "%Od", "%Oy", "%OH", "%Ow"})
    EXPECT_EQ(format(f, tm, tz), platform(f, tm)) << f;
  // Ignored.
  Case const ignored[] = {
      {"%En%Ot", "\n\t"},    {"%Er", "%r"}, {"%ER|%OT", "10:04|10:04:05"},
      {"%Es", "1704621845"}, {"%Ou", "7"},  {"%Ez|%OZ", "+0000|UTC"},
      {"%Ep", "%p"},         {"%OP", "%P"},
  };
  // An expected text that is itself a conversion is replaced here by the platform's result for it.
  for (auto const &c : ignored) {
    std::string expected = c.expected;
    if (expected == "%r" || expected == "%p") expected = platform(c.expected.c_str(), tm);
    if (expected == "%P") expected = lower(platform("%p", tm));
    EXPECT_EQ(format(c.format, tm, tz), expected) << c.format;
  }
  // Copied unchanged, as not being conversions.
  for (char const *f : {"%Ea", "%OB", "%Ob", "%OY", "%Oc", "%ED", "%E%", "%Ed", "%EN", "%OF", "%Q",
                        "%", "%E", "%::::z", "%+Y"})
    EXPECT_EQ(format(f, tm, tz), f) << f;
  EXPECT_EQ(format("ab%", tm, tz), "ab%");
  // The copied directive is padded as text to its own width: %5Q is three characters, so two
  // spaces go before it.
  EXPECT_EQ(format("%5Q|%-6Q|%05Q", tm, tz), "  %5Q|  %-6Q|0%05Q");
  EXPECT_EQ(format("%5", tm, tz), "   %5");
  // With no 'z' after the colons, only the text up to the first colon is copied as a directive;
  // the rest follows as ordinary characters.
  EXPECT_EQ(format("%:x|%::d", tm, tz), "%:x|%::d");
  EXPECT_EQ(format("%^v|%^5Q|%^Ea", tm, tz), "%^v| %^5Q|%^Ea");  // no case change either
}

TEST(Nstrftime, AlternativeDigitsComeFromTheLocale) {
  std::string dir = test::make_locale("ja_JP", "UTF-8", "ja_JP.UTF-8");
  if (dir.empty()) GTEST_SKIP() << "localedef cannot build ja_JP.UTF-8 here";
  // Must be set before setlocale, which looks there for the freshly built locale.
  setenv("LOCPATH", dir.c_str(), 1);
  char const *ok = setlocale(LC_TIME, "ja_JP.UTF-8");
  // A plain test instead of an assertion here, so that a failed load still reaches the cleanup
  // below before being reported.
  if (ok) {
    Broken b = broken_down("UTC0", sample);
    std::string alt = format("%Od", b.tm, b.zone.get());
    // Without this check the comparison with the platform would also pass if the locale had no
    // alternative digits.
    EXPECT_NE(alt, "07");
    EXPECT_EQ(alt, platform("%Od", b.tm));
    EXPECT_EQ(format("%^Od", b.tm, b.zone.get()), upper(alt));
    EXPECT_EQ(format("%Ou|%d", b.tm, b.zone.get()), "7|07");
    EXPECT_EQ(format("%EY", b.tm, b.zone.get()), platform("%EY", b.tm));
    EXPECT_EQ(format("%OY", b.tm, b.zone.get()), "%OY");
  }
  setlocale(LC_TIME, "C");
  unsetenv("LOCPATH");
  ASSERT_TRUE(ok) << "ja_JP.UTF-8 was built but does not load";
}

TEST(Nstrftime, RoomForTheResultAndItsNul) {
  Broken b = broken_down("UTC0", sample);
  char buf[32];
  // Exactly the length fails; one byte more succeeds.
  EXPECT_EQ(nstrftime(buf, 10, "%F", &b.tm, b.zone.get(), 0), 0u);
  // Ten characters and the NUL need eleven bytes.
  EXPECT_EQ(nstrftime(buf, 11, "%F", &b.tm, b.zone.get(), 0), 10u);
  EXPECT_STREQ(buf, "2024-01-07");
  EXPECT_EQ(nstrftime(buf, 4, "ab%%", &b.tm, b.zone.get(), 0), 3u);
  EXPECT_EQ(nstrftime(buf, 3, "ab%%", &b.tm, b.zone.get(), 0), 0u);
  EXPECT_EQ(nstrftime(buf, 5, "%5d", &b.tm, b.zone.get(), 0), 0u);
  EXPECT_EQ(nstrftime(buf, 0, "", &b.tm, b.zone.get(), 0), 0u);

  // A caller tells a failure from an empty result by a marker byte.
  buf[0] = 1;
  // The four digits are refused as one piece before anything is stored, so the marker survives.
  EXPECT_EQ(nstrftime(buf, 4, "%Y", &b.tm, b.zone.get(), 0), 0u);
  EXPECT_NE(buf[0], '\0');
  buf[0] = 1;
  EXPECT_EQ(nstrftime(buf, sizeof buf, "%z", &b.tm, b.zone.get(), 0) > 0, true);
  // Makes %z empty: the call succeeds with length 0, and the NUL it writes replaces the marker.
  b.tm.tm_isdst = -1;
  buf[0] = 1;
  EXPECT_EQ(nstrftime(buf, sizeof buf, "%z", &b.tm, b.zone.get(), 0), 0u);
  EXPECT_EQ(buf[0], '\0');
}

TEST(Nstrftime, HugeWidthsSaturate) {
  Broken b = broken_down("UTC0", sample);
  // Parsing clamps the width at INT_MAX instead of overflowing. Counting without a buffer lets the
  // full length be checked without allocating it.
  EXPECT_EQ(nstrftime(nullptr, 0, "%99999999999999999999d", &b.tm, b.zone.get(), 0),
            static_cast<size_t>(INT_MAX));
  char buf[64];
  // The room check comes before the padding is written, so nothing is stored past the 64 bytes.
  EXPECT_EQ(nstrftime(buf, sizeof buf, "%2147483647a", &b.tm, b.zone.get(), 0), 0u);
}

TEST(Nstrftime, SecondsSinceEpochUseTheZone) {
  // The local hour differs in each zone, 11:04:05 in the second and 06:34:05 in the third, yet
  // converting back must give the same instant.
  for (char const *tz : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "<-0330>3:30"}) {
    Broken b = broken_down(tz, sample);
    EXPECT_EQ(format("%s", b.tm, b.zone.get()), "1704621845") << tz;
  }
  // 1969-12-31 23:00, one hour before the epoch, gives a negative count; the null zone is taken as
  // UTC here.
  struct tm tm {};
  tm.tm_year = 69;
  tm.tm_mon = 11;
  tm.tm_mday = 31;
  tm.tm_hour = 23;
  EXPECT_EQ(format("%s", tm, nullptr), "-3600");
  EXPECT_EQ(format("%_8s|%08s", tm, nullptr), "   -3600|-0003600");
}

}  // namespace
}  // namespace tessu
