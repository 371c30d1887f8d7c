// Column and stream layouts: the choice of the column count for the line width, filling down
// and across, tab and blank indentation, the comma stream's wrapping, unlimited width, and
// columns by default on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tave/tave_run.h"

namespace {

using tave_test::Call;
using tave_test::run_tave;
using tessu::test::TempDir;

void make_files(TempDir const &t, std::vector<std::string> const &names) {
  for (auto const &name : names) t.write_file(name, "");
}

using tave_test::expect_rows;
using tave_test::Row;

TEST(Layout, ShortNamesShareOneLine) {
  TempDir t;
  make_files(t, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
  // From 22 to 24 crosses a tab stop: a tab replaces the two blanks.
  expect_rows(t, {
                     {{"-C"}, "a  b  c  d  e  f  g  h\ti  j\n"},
                     {{"-C", "-T", "0"}, "a  b  c  d  e  f  g  h  i  j\n"},
                     {{"-m"}, "a, b, c, d, e, f, g, h, i, j\n"},
                 });
}

TEST(Layout, TotalMustStayBelowTheLineWidth) {
  TempDir t;
  make_files(t, {"aa", "bb", "cc", "dd", "ee", "ff", "gg", "hh", "ii", "jj"});
  // Ten columns need 9 * 4 + 3 = 39; at a width of 39 the choice is 9 columns (five used
  // when filling down; 35 columns when filling across).
  expect_rows(t, {
                     {{"-C", "-w", "40", "-T", "0"}, "aa  bb  cc  dd  ee  ff  gg  hh  ii  jj\n"},
                     {{"-C", "-w", "39", "-T", "0"}, "aa  cc  ee  gg  ii\nbb  dd  ff  hh  jj\n"},
                     {{"-x", "-w", "39", "-T", "0"}, "aa  bb  cc  dd  ee  ff  gg  hh  ii\njj\n"},
                     {{"-C", "-w", "0"}, "aa  bb  cc  dd  ee  ff  gg  hh  ii  jj\n"},
                     {{"-x", "-w", "0"}, "aa  bb  cc  dd  ee  ff  gg  hh  ii  jj\n"},
                 });
}

TEST(Layout, ColumnCountFromTheWidestEntryOfEachColumn) {
  TempDir t;
  std::vector<std::string> names;
  for (char c = 'a'; c <= 'g'; c++) names.push_back(std::string(10, c));
  make_files(t, names);
  auto n = [&](int i) { return names[i]; };
  // 3 columns need 12 + 12 + 10 = 34 < 40; 4 would need 46. Moving from 22 to 24 crosses
  // the tab stop 24, so a tab replaces those two blanks.
  std::string three = n(0) + "  " + n(3) + "  " + n(6) + "\n" + n(1) + "  " + n(4) + "\n" + n(2) +
                      "  " + n(5) + "\n";
  std::string three_tabs = n(0) + "  " + n(3) + "\t" + n(6) + "\n" + n(1) + "  " + n(4) + "\n" +
                           n(2) + "  " + n(5) + "\n";
  std::string two_across = n(0) + "  " + n(1) + "\n" + n(2) + "  " + n(3) + "\n" + n(4) + "  " +
                           n(5) + "\n" + n(6) + "\n";
  expect_rows(t, {
                     {{"-C", "-w", "40", "-T", "0"}, three},
                     {{"-C", "-w", "40"}, three_tabs},
                     {{"-x", "-w", "34", "-T", "0"}, two_across},
                     {{"-C", "-w", "12"},
                      n(0) + "\n" + n(1) + "\n" + n(2) + "\n" + n(3) + "\n" + n(4) + "\n" + n(5) +
                          "\n" + n(6) + "\n"},
                 });
}

TEST(Layout, WideNameGetsItsOwnColumn) {
  TempDir t;
  std::string wide(30, 'w');
  make_files(t, {"a", "b", wide});
  expect_rows(t, {{{"-C", "-w", "20"}, "a\nb\n" + wide + "\n"},
                  {{"-x", "-w", "20"}, "a\nb\n" + wide + "\n"}});
}

TEST(Layout, IndentUsesTabsOnlyWhereTheyReplaceTwoColumns) {
  TempDir t;
  // Two rows of two columns: "aaaaa" above an 18-wide name (column width 20), then "m" and
  // "n"; three columns would need 20 + 3 + 3 = 26, not below 26.
  std::string long_name(18, 'l');
  make_files(t, {"aaaaa", long_name, "m", "n"});
  // From 5 to 20 with tab stops of 8: two tabs (to 8, to 16) and four blanks.
  std::string out_tabs = "aaaaa\t\t    m\n" + long_name + "  n\n";
  std::string out_blanks = "aaaaa" + std::string(15, ' ') + "m\n" + long_name + "  n\n";
  expect_rows(t, {{{"-C", "-w", "26"}, out_tabs},
                  {{"-C", "-w", "26", "-T", "0"}, out_blanks},
                  {{"-C", "-w", "26", "-T", "4"}, "aaaaa\t\t\t\tm\n" + long_name + "\tn\n"}});
}

// The command-line group loses its directories to the pending list before it is laid out;
// the remaining names are measured as they are, not by their places in reading order.
TEST(Layout, OperandsLaidOutWithoutTheirDirectories) {
  TempDir t;
  t.make_dir("zz_dir");
  make_files(t, {"bbbb", "a", "cc"});
  auto r = run_tave({{"-C", "-w", "12", "-T", "0", "zz_dir", "bbbb", "a", "cc"}, t.path()});
  EXPECT_EQ(r.out, "a     cc\nbbbb\n\nzz_dir:\n");
}

TEST(Layout, CommaStreamWrapsBeforeTheLineWidth) {
  TempDir t;
  make_files(t, {"aaaaaaaa", "bbbbbbbb", "cccccccc"});
  expect_rows(t, {
                     {{"-m", "-w", "20"}, "aaaaaaaa, bbbbbbbb,\ncccccccc\n"},
                     {{"-m", "-w", "18"}, "aaaaaaaa,\nbbbbbbbb,\ncccccccc\n"},
                     {{"-m", "-w", "0"}, "aaaaaaaa, bbbbbbbb, cccccccc\n"},
                     {{"-m", "-w", "1"}, "aaaaaaaa,\nbbbbbbbb,\ncccccccc\n"},
                 });
}

TEST(Layout, PrefixFieldsCountInTheWidth) {
  TempDir t;
  make_files(t, {"a", "b"});
  auto r = run_tave({{"-1", "-s", "-k"}, t.path()});
  ASSERT_EQ(r.out, "total 0\n0 a\n0 b\n") << r.err;
  expect_rows(t, {
                     // "0 a" and "0 b" take 3 columns each: 5 + 3 = 8 fits in 9, not in 8.
                     {{"-C", "-s", "-k", "-w", "9"}, "total 0\n0 a  0 b\n"},
                     {{"-C", "-s", "-k", "-w", "8"}, "total 0\n0 a\n0 b\n"},
                     {{"-m", "-s", "-k"}, "total 0\n0 a, 0 b\n"},
                 });
}

TEST(Layout, TerminalGetsColumnsOfItsWidth) {
  TempDir t;
  std::vector<std::string> names;
  for (int i = 0; i < 12; i++) names.push_back("name" + std::to_string(10 + i));
  make_files(t, names);
  tessu::test::Command c;
  c.program = tessu::test::program_path("tave");
  c.argv0 = "tave";
  c.cwd = t.path();
  c.terminal = tessu::test::Terminal{};
  c.terminal->cols = 40;
  auto r = tessu::test::run(c);
  // 6 columns need 5 * 8 + 6 = 46; 5 columns (35) give 3 rows, which fill only 4 of them.
  std::string want;
  for (int row = 0; row < 3; row++) {
    for (int col = 0; col < 4; col++) {
      want += names[static_cast<size_t>(col * 3 + row)];
      want += col == 3 ? "\n" : "\t";  // from 6 to 8 is a tab
    }
  }
  EXPECT_EQ(r.out, want);
  EXPECT_TRUE(r.exited(0));
}

}  // namespace
