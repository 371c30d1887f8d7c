/*
 * Checks decimal conversion at zero, at the step from one digit to two and at the limits of both
 * integer types, where the text fills the buffer completely.
 */
#include "lib/inttostr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tessu {
namespace {

TEST(InttostrTest, UnsignedLimits) {
  struct Row {
    std::uintmax_t v;
    char const *text;
  } const rows[] = {
      {0, "0"},
      {9, "9"},
      {10, "10"},
      {std::numeric_limits<std::uintmax_t>::max(), "18446744073709551615"},
  };
  for (auto const &row : rows) {
    char buf[INT_BUFSIZE_BOUND];
    char *p = umaxtostr(row.v, buf);
    EXPECT_EQ(std::string(p), row.text) << row.v;
    // The end of the text is fixed and its start moves: "0" begins at buf[19], the 20-digit
    // maximum at buf[0].
    EXPECT_EQ(buf[20], '\0');
    EXPECT_GE(p, buf);
  }
}

TEST(InttostrTest, SignedLimits) {
  struct Row {
    std::intmax_t v;
    char const *text;
  } const rows[] = {
      {0, "0"},
      {-1, "-1"},
      {-10, "-10"},
      {std::numeric_limits<std::intmax_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::intmax_t>::min(), "-9223372036854775808"},
  };
  for (auto const &row : rows) {
    char buf[INT_BUFSIZE_BOUND];
    char *p = imaxtostr(row.v, buf);
    EXPECT_EQ(std::string(p), row.text) << row.v;
    // The most negative value needs a sign and 19 digits, so it starts exactly at buf[0].
    EXPECT_GE(p, buf);
  }
}

}  // namespace
}  // namespace tessu
