/*
 * Checks the size formatter and the block-size parser of lib/human.h, mostly with tables of inputs
 * and expected texts. Formatting rows go through check_rows, which calls format for each row, and
 * format also watches the edges of the output buffer. The tables cover autoscaling, plain unit
 * conversion, the floating-point path and locale grouping. Locale and environment variables belong
 * to the whole process, so the two fixtures that change them put them back in TearDown.
 */
#include "lib/human.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace tessu {
namespace {

constexpr std::uintmax_t kMax = std::numeric_limits<std::uintmax_t>::max();
constexpr int kH = human_autoscale | human_SI | human_base_1024;  // what -h asks for
constexpr int kSi = human_autoscale | human_SI;

// The text may begin anywhere inside the buffer, so the pointer returned by human_readable is what
// gets read, not buf. Returning it as a std::string copies the characters before the local array
// goes away.
std::string format(std::uintmax_t n, int opts, std::uintmax_t from, std::uintmax_t to) {
  // Sentinels around the buffer catch writes outside it.
  char guard[LONGEST_HUMAN_READABLE + 1 + 32];
  // Of the 32 spare bytes, 16 lie before buf and 16 after its LONGEST_HUMAN_READABLE + 1 bytes, so
  // the last sentinel checked is the last byte of guard.
  std::memset(guard, '#', sizeof guard);
  char *buf = guard + 16;
  char *p = human_readable(n, buf, opts, from, to);
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(guard[i], '#') << "wrote before the buffer";
    EXPECT_EQ(buf[LONGEST_HUMAN_READABLE + 1 + i], '#') << "wrote past the buffer";
  }
  EXPECT_GE(p, buf);
  return p;
}

struct Row {
  std::uintmax_t n;
  int opts;
  std::uintmax_t from, to;
  char const *expected;
};

// The checks are non-fatal, so one wrong row does not hide the rows after it. The inputs are
// printed on failure because the table index alone would not identify the row.
void check_rows(Row const *rows, std::size_t count) {
  for (std::size_t i = 0; i < count; i++) {
    Row const &r = rows[i];
    EXPECT_EQ(format(r.n, r.opts, r.from, r.to), r.expected)
        << "n=" << r.n << " opts=" << r.opts << " from=" << r.from << " to=" << r.to;
  }
}

TEST(HumanReadableTest, AutoscaleRounding) {
  // Rows without a rounding bit round up, since human_ceiling is 0. One decimal is kept only below
  // 10: 10239 is 9.999K and rounds to 10.0, shown as 10K, while 10241 is just over 10K and becomes
  // 11K. For ties, 1280 is 1.25K and goes to the even tenth 1.2; 1048064 is 1023.5K, goes to the
  // even 1024 and so moves up to 1.0M.
  Row const rows[] = {
      {0, kH, 1, 1, "0"},
      {1023, kH, 1, 1, "1023"},
      {1024, kH, 1, 1, "1.0K"},
      {1025, kH, 1, 1, "1.1K"},
      {1536, kH, 1, 1, "1.5K"},
      {10239, kH, 1, 1, "10K"},
      {10240, kH, 1, 1, "10K"},
      {10241, kH, 1, 1, "11K"},
      {1048575, kH, 1, 1, "1.0M"},  // 1023.999K rounds up into the next power
      {1048576, kH, 1, 1, "1.0M"},
      {1500, kSi, 1, 1, "1.5k"},
      {999999, kSi, 1, 1, "1.0M"},
      {1280, kH | human_round_to_nearest, 1, 1, "1.2K"},  // tie to the even tenth
      {1383, kH | human_round_to_nearest, 1, 1, "1.4K"},
      {1331, kH | human_round_to_nearest, 1, 1, "1.3K"},
      {1048064, kH | human_round_to_nearest, 1, 1, "1.0M"},
      {2047, kH | human_floor, 1, 1, "1.9K"},
      {1048575, kH | human_floor, 1, 1, "1023K"},
      {1024, kH | human_suppress_point_zero, 1, 1, "1K"},
      {1536, kH | human_suppress_point_zero, 1, 1, "1.5K"},
      {1048575, kH | human_suppress_point_zero, 1, 1, "1M"},
      {1536, kH | human_space_before_unit, 1, 1, "1.5 K"},
      {1536, kH | human_B, 1, 1, "1.5KiB"},
      {1536, kH | human_B | human_space_before_unit, 1, 1, "1.5 KiB"},  // the longest suffix
      {1500, kSi | human_B, 1, 1, "1.5kB"},
      {100, kH | human_B | human_space_before_unit, 1, 1, "100 B"},
      {3, kH, 512, 1, "1.5K"},  // block counts
      {kMax, kH, 1, 1, "16E"},
      {kMax, kH | human_floor, 1, 1, "15E"},
      {kMax, kSi, 1, 1, "19E"},
      {1536, human_autoscale | human_base_1024, 1, 1, "1.5"},  // no letter without human_SI
  };
  check_rows(rows, std::size(rows));
}

TEST(HumanReadableTest, PlainCountsAndUnits) {
  // The exact value is n * from / to, so 3 blocks of 512 in units of 1024 is 1.5. Without
  // human_autoscale the number is not scaled further, and the letter names the first power that
  // reaches the output block size: 1000000 gives M, and a block size of 1 gives no letter, only
  // the B.
  Row const rows[] = {
      {3, human_ceiling, 512, 1024, "2"},
      {3, human_floor, 512, 1024, "1"},
      {3, human_round_to_nearest, 512, 1024, "2"},  // 1.5: tie to even
      {5, human_round_to_nearest, 512, 1024, "2"},  // 2.5: tie to even
      {7, human_round_to_nearest, 512, 1024, "4"},  // 3.5
      {4097, human_ceiling, 1, 4096, "2"},
      {12, human_ceiling, 512, 1, "6144"},
      {kMax, 0, 1, 1, "18446744073709551615"},
      {kMax, human_ceiling, 1, kMax, "1"},
      {kMax - 1, human_floor, 1, kMax, "0"},
      {kMax - 1, human_round_to_nearest, 1, kMax, "1"},  // below the divisor, but past half
      {5, human_SI | human_B, 1, 1, "5B"},
      {2048, human_SI | human_B | human_base_1024, 1, 1024, "2KiB"},
      {2048, human_SI | human_base_1024, 1, 1024, "2K"},
      {3, human_SI | human_B, 1, 1000000, "1MB"},
      {7, human_SI | human_base_1024, 1, kMax, "1Z"},  // 1024^7 is the first power past it
  };
  check_rows(rows, std::size(rows));
}

TEST(HumanReadableTest, FloatingPointFallback) {
  // The first row is 2 * (2^64 - 1), whose 64 significant bits must all survive to print the last
  // digits right. The autoscaled rows just below 2^74 bytes fall short of 16Z, so ceiling and
  // floor differ. Ten units of 2 in units of 3 is 6.67, and 1000 units of 3 in units of 2 is 1500,
  // or 1.46K, rounded up to 1.5K.
  Row const rows[] = {
      // n * from overflows 64 bits.
      {kMax, 0, 1024, 512, "36893488147419103230"},
      {kMax, kH, 1024, 1, "16Z"},
      {kMax, kH | human_floor, 1024, 1, "15Z"},
      // Block sizes that do not divide each other.
      {10, human_ceiling, 2, 3, "7"},
      {10, human_floor, 2, 3, "6"},
      {10, human_round_to_nearest, 2, 3, "7"},
      {1000, kH, 3, 2, "1.5K"},
      {1, kH, 0, 1, "0.0K"},  // this path always scales by one power at least
  };
  check_rows(rows, std::size(rows));
}

// A real locale built into a private folder; skipped when localedef cannot build it.
class HumanLocaleTest : public ::testing::Test {
 protected:
  // Shared by the tests of the suite, because building locales is slow. Empty means that no
  // locales are available.
  static std::string locpath_;
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/tessu-human-locale-XXXXXX";
    // mkdtemp replaces the X characters in place, so the template has to be a writable array, and
    // the path is copied from it only afterwards.
    if (!mkdtemp(tmpl)) return;
    std::string dir = tmpl;
    // The commands are joined with && because the folder counts as usable only when both locales
    // were built. After a partial build it is removed and locpath_ stays empty.
    std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1 && "
                      "localedef -i en_IN -f UTF-8 " + dir + "/en_IN.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0)
      locpath_ = dir;
    else
      std::filesystem::remove_all(dir);
  }
  static void TearDownTestSuite() {
    if (!locpath_.empty()) std::filesystem::remove_all(locpath_);
    // Clearing the path keeps a repeated run of the suite from taking the deleted folder for a
    // usable one.
    locpath_.clear();
  }
  void use(char const *name) {
    if (locpath_.empty()) GTEST_SKIP() << "localedef could not build the test locales";
    // glibc consults LOCPATH while loading a locale, so it has to be set before setlocale.
    setenv("LOCPATH", locpath_.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, name), nullptr) << name;
  }
  void TearDown() override {
    // Other tests expect a '.' as decimal point and no grouping, which is what the C locale gives.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
  }
};
std::string HumanLocaleTest::locpath_;

TEST_F(HumanLocaleTest, GroupsIntegerDigitsOnly) {
  use("de_DE.UTF-8");
  // German swaps the usual marks: '.' groups thousands and ',' is the decimal point. The decimal
  // point follows the locale even without human_group_digits, and the last row shows that grouping
  // also works on the floating-point path.
  Row const rows[] = {
      {1234567, human_group_digits, 1, 1, "1.234.567"},
      {123, human_group_digits, 1, 1, "123"},
      {kMax, human_group_digits, 1, 1, "18.446.744.073.709.551.615"},
      {1536, kH | human_group_digits, 1, 1, "1,5K"},  // the fraction is never grouped
      {1536, kH, 1, 1, "1,5K"},
      {1234567, 0, 1, 1, "1234567"},
      {kMax, human_group_digits, 1024, 512, "36.893.488.147.419.103.230"},
  };
  check_rows(rows, std::size(rows));
}

TEST_F(HumanLocaleTest, LastGroupSizeRepeats) {
  use("en_IN.UTF-8");
  // Indian grouping takes three digits first and then two at a time, counted from the right:
  // 123456789 splits into 789, 56, 34 and 12.
  Row const rows[] = {
      {1234567, human_group_digits, 1, 1, "12,34,567"},
      {123456789, human_group_digits, 1, 1, "12,34,56,789"},
  };
  check_rows(rows, std::size(rows));
}

// Sets or clears the block-size variables for one test and restores them after.
class HumanOptionsTest : public ::testing::Test {
 protected:
  static constexpr char const *names_[] = {"BLOCK_SIZE", "BLOCKSIZE", "POSIXLY_CORRECT"};
  // The optional tells a variable that was unset from one that was set to an empty text, so
  // TearDown can restore either state.
  std::optional<std::string> saved_[3];
  void SetUp() override {
    for (int i = 0; i < 3; i++) {
      // The value is copied before unsetenv, since the pointer from getenv need not stay valid
      // once the environment changes.
      if (char const *v = std::getenv(names_[i])) saved_[i] = v;
      unsetenv(names_[i]);
    }
  }
  void TearDown() override {
    for (int i = 0; i < 3; i++) {
      if (saved_[i])
        setenv(names_[i], saved_[i]->c_str(), 1);
      else
        unsetenv(names_[i]);
    }
  }
};

TEST_F(HumanOptionsTest, Specifications) {
  // A text with a number, such as "1M", yields only a block size, while a bare suffix such as "M"
  // also sets the bits that print the unit. The numeric option values are sums of bits: 176 is 16
  // + 32 + 128, 144 is 16 + 128, and 148 adds 4 for the leading quote. "16E" is 2^64, one more
  // than kMax, so it overflows and is held at kMax.
  struct OptRow {
    char const *spec;
    strtol_error code;
    int opts;
    std::uintmax_t block_size;
  } const rows[] = {
      {"1M", LONGINT_OK, 0, 1048576},
      {"4096", LONGINT_OK, 0, 4096},
      {"1kB", LONGINT_OK, 0, 1000},
      {"M", LONGINT_OK, human_SI | human_base_1024, 1048576},
      {"MB", LONGINT_OK, human_SI | human_B, 1000000},
      {"KiB", LONGINT_OK, human_SI | human_B | human_base_1024, 1024},
      {"'K", LONGINT_OK, human_group_digits | human_SI | human_base_1024, 1024},
      {"'1", LONGINT_OK, human_group_digits, 1},
      {"human-readable", LONGINT_OK, 176, 1},
      {"h", LONGINT_OK, 176, 1},
      {"si", LONGINT_OK, 144, 1},
      {"'si", LONGINT_OK, 148, 1},
      {"0", LONGINT_INVALID, 0, 1024},
      {"x", LONGINT_INVALID, 0, 1024},
      {"-5", LONGINT_INVALID, 0, 1024},
      {"", LONGINT_INVALID, 0, 1024},
      {"1.5K", LONGINT_INVALID_SUFFIX_CHAR, 0, 1},
      {"16E", LONGINT_OVERFLOW, 0, kMax},
  };
  for (auto const &row : rows) {
    // Both outputs start with values no row expects, so a path that leaves either one unwritten
    // shows up, failures included.
    int opts = -1;
    std::uintmax_t block_size = 4096;  // left over from an earlier call
    EXPECT_EQ(human_options(row.spec, &opts, &block_size), row.code) << row.spec;
    EXPECT_EQ(opts, row.opts) << row.spec;
    EXPECT_EQ(block_size, row.block_size) << row.spec;
  }
}

// The steps build on each other: variables set earlier stay set, so each later one also proves
// that it takes precedence over those before it.
TEST_F(HumanOptionsTest, EnvironmentAndDefaults) {
  int opts = -1;
  std::uintmax_t block_size = 0;
  EXPECT_EQ(human_options(nullptr, &opts, &block_size), LONGINT_OK);
  EXPECT_EQ(block_size, 1024u);
  EXPECT_EQ(opts, 0);

  setenv("POSIXLY_CORRECT", "", 1);
  EXPECT_EQ(human_options(nullptr, &opts, &block_size), LONGINT_OK);
  EXPECT_EQ(block_size, 512u);
  // A rejected spec falls back to the same default as a missing one, here 512 because
  // POSIXLY_CORRECT is still set.
  EXPECT_EQ(human_options("0", &opts, &block_size), LONGINT_INVALID);
  EXPECT_EQ(block_size, 512u);

  setenv("BLOCKSIZE", "2K", 1);
  EXPECT_EQ(human_options(nullptr, &opts, &block_size), LONGINT_OK);
  EXPECT_EQ(block_size, 2048u);

  setenv("BLOCK_SIZE", "'si", 1);  // BLOCK_SIZE is read before BLOCKSIZE
  EXPECT_EQ(human_options(nullptr, &opts, &block_size), LONGINT_OK);
  EXPECT_EQ(block_size, 1u);
  EXPECT_EQ(opts, human_group_digits | kSi);

  EXPECT_EQ(human_options("3", &opts, &block_size), LONGINT_OK);  // a spec ignores both
  EXPECT_EQ(block_size, 3u);
}

}  // namespace
}  // namespace tessu
