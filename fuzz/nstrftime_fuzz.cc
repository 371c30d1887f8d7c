// Time-stamp formatting with arbitrary formats, of times converted in a few zones or of
// broken-down times made directly from the input.
//
// Input layout: zone choice, mode (bit 0: broken-down fields straight from the input instead
// of a converted time; bit 1: C.UTF-8), eight bytes of time, four bytes of nanoseconds, a
// buffer-size choice, then the format.
#include <locale.h>
#include <string.h>
#include <time.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "lib/nstrftime.h"
#include "lib/time_rz.h"

using namespace tessu;

namespace {

// UTC as the null zone and as a TZ text, rules with daylight saving time, offsets that are
// not whole hours (either sign), the "-00" convention of an unknown offset, and zone files.
char const *const zone_names[] = {
    nullptr,  "UTC0", "EST5EDT,M3.2.0,M11.1.0", "<+0530>-5:30", "<-00>0",
    "Europe/Berlin", "America/St_Johns", "<+1245>-12:45"};
constexpr size_t zone_count = std::size(zone_names);
timezone_t zones[zone_count];

std::string show_tm(struct tm const &tm) {
  char buf[200];
  snprintf(buf, sizeof buf, "tm %d-%d-%d %d:%d:%d wday %d yday %d isdst %d gmtoff %ld zone %s",
           tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday,
           tm.tm_yday, tm.tm_isdst, tm.tm_gmtoff, tm.tm_zone ? tm.tm_zone : "(null)");
  return buf;
}

// %Y as the format defines it, computed without int overflow.
std::string year_text(long long year) {
  std::string digits = std::to_string(year < 0 ? -year : year);
  if (year < 0) {
    while (digits.size() < 3) digits.insert(0, "0");
    return "-" + digits;
  }
  while (digits.size() < 4) digits.insert(0, "0");
  return digits;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Zones are made once: each conversion into one switches TZ, which is cost enough.
  for (size_t k = 1; k < zone_count; k++) zones[k] = tzalloc(zone_names[k]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
  fuzz::Input in(data, size);
  size_t const zone_index = in.byte() % zone_count;
  timezone_t const tz = zones[zone_index];
  uint8_t const mode = in.byte();
  uint64_t const raw = in.u64();
  uint32_t ns32 = 0;
  for (int k = 0; k < 4; k++) ns32 = (ns32 << 8) | in.byte();
  int const ns = static_cast<int>(ns32 % 1000000000);
  uint8_t const size_choice = in.byte();
  std::string const format = in.rest().c_str();
  setlocale(LC_ALL, mode & 2 ? "C.UTF-8" : "C");

  struct tm tm {};
  bool converted = false;
  auto const t = static_cast<time_t>(raw);
  if (!(mode & 1) && localtime_rz(tz, &t, &tm)) {
    converted = true;
  } else {
    // Fields in their normal ranges, except the year, which may be any int.
    auto const f = [&](int shift, int range) { return static_cast<int>((raw >> shift) % range); };
    tm.tm_sec = f(0, 61);
    tm.tm_min = f(6, 60);
    tm.tm_hour = f(12, 24);
    tm.tm_mday = f(17, 31) + 1;
    tm.tm_mon = f(22, 12);
    tm.tm_wday = f(26, 7);
    tm.tm_yday = f(29, 366);
    tm.tm_isdst = f(38, 3) - 1;
    tm.tm_year = static_cast<int>(static_cast<uint32_t>(raw >> 32) ^ ns32);
    tm.tm_gmtoff = static_cast<long>(f(40, 2 * 25 * 3600 + 1)) - 25 * 3600;
    tm.tm_zone = mode & 4 ? "-00" : "XYZ";
  }
  std::string const ctx = "zone " + std::string(zone_names[zone_index] ? zone_names[zone_index]
                                                                         : "UTC (null)") +
                          " " + show_tm(tm) + " ns " + std::to_string(ns) + " format " +
                          fuzz::show(format);

  size_t const len = nstrftime(nullptr, SIZE_MAX, format.c_str(), &tm, tz, ns);
  if (len > (1 << 20)) return 0;  // a huge field width; not worth the memory to store
  std::vector<char> full(len + 1, '\x7f');
  FUZZ_CHECK(nstrftime(full.data(), full.size(), format.c_str(), &tm, tz, ns) == len, ctx);
  FUZZ_CHECK(strlen(full.data()) == len, ctx + " wrote " + fuzz::show(full.data()));
  std::string const text(full.data(), len);

  // Any other buffer size: the whole text when it and its NUL fit, else 0, and never a byte
  // outside the buffer (the allocation is exact).
  size_t const m = size_choice % (len + 3);
  std::vector<char> cut(m ? m : 1, '\x7f');
  size_t const r = nstrftime(m ? cut.data() : nullptr, m, format.c_str(), &tm, tz, ns);
  if (m == 0) {
    FUZZ_CHECK(r == len, ctx);
  } else if (m > len) {
    FUZZ_CHECK(r == len && memcmp(cut.data(), full.data(), len + 1) == 0, ctx);
  } else {
    FUZZ_CHECK(r == 0, ctx + " fitted " + std::to_string(r) + " bytes into " +
                           std::to_string(m) + ": " + fuzz::show(text));
    // Callers tell a failure from an empty result by a nonzero first byte set beforehand.
    FUZZ_CHECK(len == 0 || cut[0] != '\0', ctx + ": a failure looks like an empty result");
  }

  // The year and the seconds since the Epoch of a converted time.
  char buf[64];
  size_t const ylen = nstrftime(buf, sizeof buf, "%Y", &tm, tz, ns);
  std::string const want_year = year_text(tm.tm_year + 1900LL);
  FUZZ_CHECK(std::string(buf, ylen) == want_year,
             ctx + " %Y gives " + fuzz::show(std::string(buf, ylen)) + ", expected " + want_year);
  if (converted) {
    size_t const slen = nstrftime(buf, sizeof buf, "%s", &tm, tz, ns);
    FUZZ_CHECK(std::string(buf, slen) == std::to_string(static_cast<long long>(t)),
               ctx + " %s gives " + fuzz::show(std::string(buf, slen)) + " for time " +
                   std::to_string(static_cast<long long>(t)));
  }
  return 0;
}
