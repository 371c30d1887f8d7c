/*
 * Checks padding and truncation by screen columns, in a single-byte and in a UTF-8 locale. A table
 * covers the results of mbsalign, and separate tests cover invalid text, buffers that are too
 * small and the allocating variant. The width argument carries the field width in and the text's
 * columns out, so it is set again before a further call.
 */
#include "lib/mbsalign.h"
#include "tests/support/locale_guard.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

namespace tessu {
namespace {

using test::LocaleGuard;

struct AlignCase {
  char const *locale;
  std::string src;
  size_t width;
  mbs_align_t align;
  int flags;
  std::string expected;
  size_t expected_cols;  // *width on return
};

TEST(Mbsalign, Table) {
  // U+4E2D (3 bytes, 2 columns), U+00E9 (2 bytes, 1 column).
  AlignCase const cases[] = {
      {"C", "Jan", 5, MBS_ALIGN_LEFT, 0, "Jan  ", 3},
      {"C", "x", 4, MBS_ALIGN_CENTER, 0, "  x ", 1},
      {"C", "x", 4, MBS_ALIGN_RIGHT, 0, "   x", 1},
      {"C", "x", 4, MBS_ALIGN_CENTER, MBA_NO_LEFT_PAD, "x ", 1},
      {"C", "x", 4, MBS_ALIGN_CENTER, MBA_NO_RIGHT_PAD, "  x", 1},
      {"C", "abcdef", 3, MBS_ALIGN_LEFT, 0, "abc", 3},
      {"C", "", 2, MBS_ALIGN_LEFT, 0, "  ", 0},
      {"C.UTF-8", "Jan", 5, MBS_ALIGN_LEFT, 0, "Jan  ", 3},
      {"C.UTF-8", "f\xc3\xa9v", 5, MBS_ALIGN_LEFT, 0, "f\xc3\xa9v  ", 3},
      {"C.UTF-8", "\xe4\xb8\xad\xe4\xb8\xad", 3, MBS_ALIGN_LEFT, 0, "\xe4\xb8\xad ", 2},
      {"C.UTF-8", "\xe4\xb8\xad\xe4\xb8\xad", 4, MBS_ALIGN_RIGHT, 0, "\xe4\xb8\xad\xe4\xb8\xad", 4},
      {"C.UTF-8", "a\xe4\xb8\xad", 2, MBS_ALIGN_RIGHT, 0, " a", 1},
      {"C.UTF-8", "\xc3\xa9\xc3\xa9\xc3\xa9", 2, MBS_ALIGN_LEFT, 0, "\xc3\xa9\xc3\xa9", 2},
      // Unprintable characters become U+FFFD, one column each.
      {"C.UTF-8", "a\tb", 5, MBS_ALIGN_LEFT, 0,
       "a\xef\xbf\xbd"
       "b  ",
       3},
      // Invalid text falls back to one byte per column when allowed.
      {"C.UTF-8",
       "ab\xff"
       "cd",
       3, MBS_ALIGN_LEFT, MBA_UNIBYTE_FALLBACK, "ab\xff", 3},
      {"C.UTF-8", "\xc3\xa9\xc3\xa9", 3, MBS_ALIGN_LEFT, MBA_UNIBYTE_ONLY, "\xc3\xa9\xc3", 3},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + testing::PrintToString(c.src) + " width " +
                 std::to_string(c.width));
    LocaleGuard locale(c.locale);
    ASSERT_TRUE(locale.ok());
    char buf[64];
    size_t width = c.width;
    size_t n = mbsalign(c.src.c_str(), buf, sizeof buf, &width, c.align, c.flags);
    EXPECT_EQ(std::string(buf), c.expected);
    // The return value counts bytes without the NUL, while width counts columns, so the two differ
    // for multibyte text.
    EXPECT_EQ(n, c.expected.size());
    EXPECT_EQ(width, c.expected_cols);
  }
}

TEST(Mbsalign, InvalidTextFailsWithoutFallbackAndWritesNothing) {
  LocaleGuard locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  char buf[16] = "untouched";
  size_t width = 5;
  EXPECT_EQ(mbsalign("a\xff", buf, sizeof buf, &width, MBS_ALIGN_LEFT, 0), SIZE_MAX);
  EXPECT_STREQ(buf, "untouched");
  width = 5;
  EXPECT_EQ(ambsalign("a\xff", &width, MBS_ALIGN_LEFT, 0), nullptr);
}

TEST(Mbsalign, SmallBufferIsCutTerminatedAndReportsFullSize) {
  for (char const *name : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(name);
    LocaleGuard locale(name);
    ASSERT_TRUE(locale.ok());
    char buf[4];
    size_t width = 6;
    // The result needs 6 bytes but only 3 fit before the NUL, and right alignment spends those on
    // padding.
    EXPECT_EQ(mbsalign("abc", buf, sizeof buf, &width, MBS_ALIGN_RIGHT, 0), 6u);
    EXPECT_STREQ(buf, "   ");
    width = 6;
    EXPECT_EQ(mbsalign("abc", buf, sizeof buf, &width, MBS_ALIGN_LEFT, 0), 6u);
    EXPECT_STREQ(buf, "abc");
    width = 6;
    // With a size of 0 nothing is written, yet the needed bytes and the columns are still
    // reported, so this form can measure a text.
    EXPECT_EQ(mbsalign("abc", buf, 0, &width, MBS_ALIGN_LEFT, 0), 6u);
    EXPECT_EQ(width, 3u);
  }
}

TEST(Ambsalign, AllocatesWhatTheAlignedTextNeeds) {
  LocaleGuard locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  // Three bytes per column-pair: the first guess of width + 1 bytes is too small.
  size_t width = 6;
  // The text takes 9 bytes and the first buffer holds 7, so mbsalign reports 9 and a second round
  // with 10 bytes succeeds. The width must be put back between rounds.
  char *s = ambsalign("\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad", &width, MBS_ALIGN_CENTER, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad");
  EXPECT_EQ(width, 6u);
  free(s);
  width = 7;
  s = ambsalign("ab", &width, MBS_ALIGN_CENTER, 0);
  ASSERT_NE(s, nullptr);
  // Five spaces are left over: three go before the text and two after it.
  EXPECT_STREQ(s, "   ab  ");
  EXPECT_EQ(width, 2u);
  free(s);
}

}  // namespace
}  // namespace tessu
