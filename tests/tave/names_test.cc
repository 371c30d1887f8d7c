// Names as the lister writes them: the alignment blank beside quoted names, "?" for what
// cannot be shown, display widths of multibyte names in column layouts, type indicators, the
// inode and block prefixes, hyperlinks, and names longer than the quoting buffer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tave/tave_run.h"

namespace {

using tave_test::Call;
using tave_test::run_tave;
using tessu::test::TempDir;

using tave_test::expect_rows;
using tave_test::Row;

TEST(Names, UnquotedNamesLineUpWithQuotedOnesInColumnsOnly) {
  TempDir t;
  t.write_file("a b", "");
  t.write_file("c", "");
  expect_rows(t, {
                     {{"-C", "--quoting-style=shell-escape"}, "'a b'   c\n"},
                     {{"-C", "-w", "6", "--quoting-style=shell-escape"}, "'a b'\n c\n"},
                     {{"-1", "--quoting-style=shell-escape"}, "'a b'\nc\n"},
                     {{"-m", "--quoting-style=shell-escape"}, "'a b', c\n"},
                     {{"-C", "--quoting-style=shell-always"}, "'a b'  'c'\n"},
                     {{"-C", "--quoting-style=literal"}, "a b  c\n"},
                 });
  TempDir tab;
  tab.write_file("a\tb", "");
  tab.write_file("c", "");
  expect_rows(tab, {{{"-x", "-w", "6", "--quoting-style=c-maybe"}, "\"a\\tb\"\n c\n"}});
}

TEST(Names, QuestionMarksForWhatCannotBeShown) {
  TempDir t;
  t.write_file("n\nl\xe6\x97\xa5", "");  // newline, then a two-column character
  t.write_file(
      "o\xff"
      "b",
      "");                        // invalid byte
  t.write_file("p\xe6\x97", "");  // incomplete sequence at the end
  t.write_file("q\tt", "");
  std::map<std::string, std::string> utf8 = {{"LC_ALL", "C.UTF-8"}};
  expect_rows(t,
              {
                  {{"-1", "-q", "-N"}, "n?l\xe6\x97\xa5\no?b\np?\nq?t\n"},
                  {{"-1", "-q", "--quoting-style=shell"}, "'n?l\xe6\x97\xa5'\no?b\np?\n'q?t'\n"},
                  {{"-1", "-N"},
                   "n\nl\xe6\x97\xa5\no\xff"
                   "b\np\xe6\x97\nq\tt\n"},
              },
              utf8);
  // A single-byte locale shows every byte that is not printable as "?".
  expect_rows(t, {{{"-1", "-q", "-N"}, "n?l???\no?b\np??\nq?t\n"}});
}

// The column arithmetic sees display columns: a two-column character counts 2, a combining
// accent 0, an unprintable byte in a single-byte locale 0. Each case puts the name in the
// first column above a plain one, so a wrong width shows up as the wrong indentation.
TEST(Names, ColumnsMeasureDisplayWidth) {
  struct Case {
    std::vector<std::string> names;
    std::string locale;
    bool qmark;
    std::string width;
    std::string out;
  } cases[] = {
      {{"a\xe6\x97\xa5\xe6\x9c\xac", "b", "c", "d"},
       "C.UTF-8",
       false,
       "12",
       "a\xe6\x97\xa5\xe6\x9c\xac  c\nb      d\n"},
      {{"aa", "e\xcc\x81", "f", "g"}, "C.UTF-8", false, "10", "aa  f\ne\xcc\x81   g\n"},
      {{"\x01x", "ab", "cd"}, "C", false, "10", "\x01x   cd\nab\n"},
      // With "?" substitution each replaced byte is one column.
      {{"\x01x", "ab", "cd"}, "C", true, "10", "?x  cd\nab\n"},
      {{"\x01x", "ab", "cd"}, "C.UTF-8", true, "10", "?x  cd\nab\n"},
  };
  for (auto const &c : cases) {
    TempDir t;
    for (auto const &name : c.names) t.write_file(name, "");
    std::vector<std::string> args = {"-C", "-N", "-T", "0", "-w", c.width};
    if (c.qmark) args.push_back("-q");
    auto r = run_tave({args, t.path(), {{"LC_ALL", c.locale}}});
    EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.names) << " in " << c.locale
                            << (c.qmark ? " with -q" : "");
  }
}

void make_kinds(TempDir const &t) {
  t.make_dir("d");
  t.write_file("f", "");
  t.write_file("x", "", 0755);
  t.make_symlink("l", "f");
  ASSERT_EQ(mkfifo((t / "p").c_str(), 0644), 0);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = t / "s";
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  close(fd);
}

TEST(Names, TypeIndicatorsForEveryStyle) {
  TempDir t;
  make_kinds(t);
  // --file-type and -p decide from the directory entries' kinds; -F queries regular files.
  expect_rows(t, {
                     {{"-p"}, "d/\nf\nl\np\ns\nx\n"},
                     {{"--indicator-style=slash"}, "d/\nf\nl\np\ns\nx\n"},
                     {{"--file-type"}, "d/\nf\nl@\np|\ns=\nx\n"},
                     {{"-F"}, "d/\nf\nl@\np|\ns=\nx*\n"},
                     {{"-F", "-L"}, "d/\nf\nl\np|\ns=\nx*\n"},
                     {{"--indicator-style=none"}, "d\nf\nl\np\ns\nx\n"},
                     {{"-F", "-C"}, "d/  f  l@  p|  s=  x*\n"},
                     {{"-F", "-m", "-w", "12"}, "d/, f, l@,\np|, s=, x*\n"},
                 });
}

std::string inode_of(std::string const &path) {
  struct stat st;
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return std::to_string(st.st_ino);
}

std::string right_aligned(std::string const &text, size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

TEST(Names, InodeAndBlockPrefixes) {
  TempDir t;
  t.write_file("f", "");
  t.write_file("g", "");
  std::string f = inode_of(t / "f"), g = inode_of(t / "g");
  size_t w = std::max(f.size(), g.size());
  expect_rows(t,
              {
                  {{"-i", "-1"}, right_aligned(f, w) + " f\n" + right_aligned(g, w) + " g\n"},
                  {{"-i", "-m"}, f + " f, " + g + " g\n"},
                  {{"-i", "-s", "-k", "-1"},
                   "total 0\n" + right_aligned(f, w) + " 0 f\n" + right_aligned(g, w) + " 0 g\n"},
              });

  // An entry that vanishes before it is examined shows "?" in both fields.
  Call c{{"-i", "-s", "-k", "-1"}, t.path(), {{"TAVE_FAULT_VANISH", "f"}}, "tave_faulty"};
  auto r = run_tave(c);
  EXPECT_EQ(r.out, "total 0\n" + right_aligned("?", g.size()) + " ? f\n" + g + " 0 g\n");
  EXPECT_TRUE(r.exited(1));
}

using tave_test::uri_escape;

TEST(Names, HyperlinksCarryTheHostAndTheEscapedAbsoluteName) {
  TempDir t;
  t.write_file("a b", "");
  t.write_file("c", "");
  char host[256] = "";
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  char *real = realpath(t.path().c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  std::string dir = real;
  free(real);
  auto open = [&](std::string const &name) {
    return "\033]8;;file://" + uri_escape(host, false) + uri_escape(dir + "/" + name, true) + "\a";
  };
  std::string close = "\033]8;;\a";
  expect_rows(t, {
                     {{"--hyperlink=always", "-1"},
                      open("a b") + "a b" + close + "\n" + open("c") + "c" + close + "\n"},
                     // Outer quotes stay outside the link; the aligning blank too.
                     {{"--hyperlink=always", "-C", "--quoting-style=shell-escape"},
                      "'" + open("a b") + "a b" + close + "'   " + open("c") + "c" + close + "\n"},
                 });
}

TEST(Names, NamesLongerThanTheQuotingBuffer) {
  TempDir t;
  // 15 levels of 200 control bytes: 3,015 bytes of path, 12,014 once escaped.
  std::string component(200, '\x01');
  std::string path, quoted;
  for (int i = 0; i < 15; i++) {
    if (i) {
      path += "/";
      quoted += "/";
    }
    path += component;
    for (size_t j = 0; j < component.size(); j++) quoted += "\\001";
    t.make_dir(path);
  }
  ASSERT_GT(quoted.size(), 8192u);
  std::string marked = path;
  std::replace(marked.begin(), marked.end(), '\x01', '?');
  t.write_file("z", "");
  expect_rows(t, {
                     {{"-d", "--quoting-style=escape", path}, quoted + "\n"},
                     {{"-d", "-C", "--quoting-style=escape", path, "z"}, quoted + "\nz\n"},
                     {{"-d", "-C", "-q", "-N", path, "z"}, marked + "\nz\n"},
                 });
}

}  // namespace
