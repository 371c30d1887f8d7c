#include "lib/mbswidth.h"
#include "tests/support/locale_guard.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <locale.h>

#include <string>

namespace tessu {
namespace {

using test::LocaleGuard;

struct WidthCase {
  std::string text;
  int flags;
  int expected;
};

TEST(Mbswidth, Utf8Table) {
  LocaleGuard locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  WidthCase const cases[] = {
      {"", 0, 0},
      {"ab", 0, 2},
      {"$@`", 0, 3},           // the ASCII bytes that take the conversion path
      {"\xe4\xb8\xad", 0, 2},  // CJK ideograph
      {"e\xcc\x81", 0, 1},     // e + combining acute accent
      {"\xcc\x81", 0, 0},      // the accent alone
      {"\t", 0, 0},
      {"a\nb", 0, 2},
      {"\xff", 0, 1},  // invalid byte
      {"\xff"
       "ab",
       0, 3},               // invalid byte is one column and one byte
      {"a\xe4\xb8", 0, 2},  // incomplete sequence at the end counts 1
      {"\xe4\xb8"
       "ab",
       0, 4},  // cut-short sequence before ASCII: each byte invalid
      {"\xff", WIDTH_REJECT_INVALID, -1},
      {"a\xe4\xb8", WIDTH_REJECT_INVALID, -1},
      {"\t", WIDTH_REJECT_UNPRINTABLE, -1},
      {"\xc2\x80", 0, 0},  // C1 control
      {"\xc2\x80", WIDTH_REJECT_UNPRINTABLE, -1},
      {"\xe4\xb8\xad\xe6\x96\x87x", 0, 5},
      {"\xf0\x9f\x98\x80", 0, 2},  // emoji, 4 bytes
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " flags " + std::to_string(c.flags));
    EXPECT_EQ(mbsnwidth(c.text.data(), c.text.size(), c.flags), c.expected);
    EXPECT_EQ(mbswidth(c.text.c_str(), c.flags), c.expected);
  }
}

// Long runs of ASCII are measured in blocks; any byte at any position of a block must still
// be seen for what it is.
TEST(Mbswidth, EveryByteAtEveryPositionOfALongRun) {
  LocaleGuard locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  for (int c = 0; c < 256; c++) {
    int expected = 23 + (c < 0x20 || c == 0x7f ? 0 : 1);  // controls 0, invalid bytes 1
    for (size_t pos = 0; pos < 24; pos++) {
      std::string text(24, 'k');
      text[pos] = static_cast<char>(c);
      ASSERT_EQ(mbsnwidth(text.data(), text.size(), 0), expected) << "byte " << c << " at " << pos;
    }
  }
}

TEST(Mbswidth, CLocaleTable) {
  LocaleGuard locale("C");
  WidthCase const cases[] = {
      {"\xe9", 0, 1},
      {"\n", 0, 0},
      {"abc", 0, 3},
      {"\xe9", WIDTH_REJECT_UNPRINTABLE, -1},
      {"\n", WIDTH_REJECT_UNPRINTABLE, -1},
      {"\xe4\xb8\xad", 0, 3},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " flags " + std::to_string(c.flags));
    EXPECT_EQ(mbsnwidth(c.text.data(), c.text.size(), c.flags), c.expected);
  }
}

TEST(Mbswidth, CountsOnlyTheGivenBytesIncludingNul) {
  LocaleGuard locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  char const text[] =
      "a\0\xe4\xb8\xad"
      "bc";
  EXPECT_EQ(mbsnwidth(text, 5, 0), 3);  // 'a', NUL (a control, 0), the ideograph
  EXPECT_EQ(mbsnwidth(text, 4, 0), 2);  // the ideograph cut short counts 1
  EXPECT_EQ(mbsnwidth(text, 1, 0), 1);
}

}  // namespace
}  // namespace tessu
