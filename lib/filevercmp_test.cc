#include "lib/filevercmp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessu {
namespace {

int sign(int v) { return (v > 0) - (v < 0); }

// Each name sorts strictly before every later one, and every comparison is antisymmetric.
TEST(FilevercmpTest, ChainIsStrictlyAscending) {
  std::vector<std::string> const names = {
      "",        ".",        "..",       ".a~",       ".a",        ".b",
      "1.0~rc1", "1.0",      "1.0a",     "1.0-1",     "abc.dat",   "abc.txt",
      "file",    "file.dat", "file.txt", "file02",    "file2",     "file10",
      "foo-1.9.tar.gz",      "foo-1.10.tar.gz",       "name",      "name.",
  };
  for (std::size_t i = 0; i < names.size(); i++) {
    EXPECT_EQ(filevercmp(names[i].c_str(), names[i].c_str()), 0) << names[i];
    for (std::size_t j = i + 1; j < names.size(); j++) {
      EXPECT_LT(filevercmp(names[i].c_str(), names[j].c_str()), 0)
          << '"' << names[i] << "\" vs \"" << names[j] << '"';
      EXPECT_GT(filevercmp(names[j].c_str(), names[i].c_str()), 0)
          << '"' << names[j] << "\" vs \"" << names[i] << '"';
    }
  }
}

TEST(FilevercmpTest, Pairs) {
  struct Row {
    char const *a;
    char const *b;
    int expected;
  } const rows[] = {
      {"a~", "a", -1},              // "~" weighs less than the end of the name
      {"az", "a_", -1},             // punctuation after letters
      {"az", "a\xc3\xa9", -1},      // non-ASCII bytes after letters
      {"a~", "a!", -1},
      {".z", "a", -1},              // hidden before visible, whatever follows
      {"..a", ".a", -1},            // the dropped dot leaves ".a" against "a"
      {"x.tar.gz", "x.tar.bz2", 1}, // same prefix: the suffixes decide
      {"v1.2.3", "v1.2.10", -1},
      {"a0001b", "a1b", -1},        // equal by value, byte order decides
      {"a1b", "a0001b", 1},
      {"007", "7", -1},
      {"2", "10", -1},
      {"a.1", "a.10", -1},          // ".1" is no suffix: numbers compare
  };
  for (auto const &row : rows)
    EXPECT_EQ(sign(filevercmp(row.a, row.b)), row.expected) << row.a << " vs " << row.b;
}

}  // namespace
}  // namespace tessu
