// Directory headers and "total" lines, and the offmark trailer: every recorded range must cut
// exactly the name out of the output, across several directories, failures and colour.
#include <ctype.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tave/tave_run.h"

namespace {

using tave_test::Call;
using tave_test::run_tave;
using tessu::test::TempDir;

// The positions of the trailer line beginning with `prefix`; none when the line is missing.
std::vector<size_t> trailer_positions(std::string const &out, std::string const &prefix) {
  std::vector<size_t> positions;
  size_t at = out.find("\n" + prefix + " ");
  if (at == std::string::npos) return positions;
  size_t start = at + 1 + prefix.size();
  std::istringstream in(out.substr(start, out.find('\n', start) - start));
  for (size_t v; in >> v;) positions.push_back(v);
  return positions;
}

// The texts the position pairs cut out of `text`.
std::vector<std::string> ranges_of(std::string const &text, std::vector<size_t> const &pos) {
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < pos.size(); i += 2) {
    if (pos[i] > pos[i + 1] || pos[i + 1] > text.size()) return {"<bad range>"};
    out.push_back(text.substr(pos[i], pos[i + 1] - pos[i]));
  }
  return out;
}

using Names = std::vector<std::string>;

TEST(Offmark, HeaderRangesCoverTheQuotedNamesOnly) {
  TempDir t;
  t.make_dir("top");
  t.make_dir("top/s b");
  t.write_file("top/s b/f", "");
  t.write_file("top/g", "");
  auto r = run_tave({{"-lDR", "--quoting-style=c", "top"}, t.path()});
  ASSERT_TRUE(r.exited(0)) << r.err;
  std::vector<size_t> sub = trailer_positions(r.out, "//SUBOFFMARK//");
  EXPECT_EQ(ranges_of(r.out, sub), (Names{"\"top\"", "\"top/s b\""})) << r.out;
  // Two blanks before each header name, ":" and a newline after it; an empty line between
  // the two listings.
  for (size_t i = 0; i < sub.size(); i += 2) {
    EXPECT_EQ(r.out.substr(sub[i] - 2, 2), "  ");
    EXPECT_EQ(r.out.substr(sub[i + 1], 2), ":\n");
  }
  ASSERT_EQ(sub.size(), 4u);
  EXPECT_EQ(r.out.substr(sub[2] - 4, 2), "\n\n");
  EXPECT_EQ(ranges_of(r.out, trailer_positions(r.out, "//OFFMARK//")),
            (Names{"\"g\"", "\"s b\"", "\"f\""}));
  EXPECT_EQ(r.out.substr(r.out.rfind("//OFFMARK-OPTIONS//")),
            "//OFFMARK-OPTIONS// --quoting-style=c\n");
}

TEST(Offmark, EmptyDirectoryHasOnlyTheTotalAndTheOptionsLine) {
  TempDir t;
  auto r = run_tave({{"-lD"}, t.path()});
  EXPECT_EQ(r.out, "  total 0\n//OFFMARK-OPTIONS// --quoting-style=literal\n");
  EXPECT_TRUE(r.exited(0));
}

TEST(Offmark, OffsetsStayExactAroundADirectoryThatCannotBeOpened) {
  TempDir t;
  t.make_dir("a");
  t.write_file("a/x", "");
  t.make_dir("locked", 0);
  t.make_dir("z");
  t.write_file("z/y", "");
  t.write_file("file", "");
  tessu::test::Command c;
  c.program = tessu::test::copy_for_nobody(tessu::test::program_path("tave"));
  c.argv0 = "tave";
  c.args = {"-lD", "file", "a", "locked", "z"};
  c.cwd = t.path();
  c.as_nobody = true;
  auto r = tessu::test::run(c);
  EXPECT_TRUE(r.exited(2));
  EXPECT_EQ(r.err, "tave: cannot open directory 'locked': Permission denied\n");
  EXPECT_EQ(ranges_of(r.out, trailer_positions(r.out, "//OFFMARK//")), (Names{"file", "x", "y"}));
  EXPECT_EQ(ranges_of(r.out, trailer_positions(r.out, "//SUBOFFMARK//")), (Names{"a", "z"}));
  // The operand file, one empty line, then the first header without another empty line.
  size_t header = r.out.find("  a:\n");
  ASSERT_NE(header, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(header - 2, 2), "\n\n");
  EXPECT_NE(r.out[header - 3], '\n');
}

// Colour sequences are written but not counted: the offsets index the text without them.
TEST(Offmark, ColourSequencesAreNotCounted) {
  TempDir t;
  t.make_dir("d");
  t.write_file("x", "", 0755);
  auto r = run_tave({{"-lD", "--color=always"}, t.path(), {{"TAVE_COLORS", "di=01;34:ex=01;32"}}});
  ASSERT_NE(r.out.find("\033["), std::string::npos) << "no colour written";
  std::string plain;
  for (size_t i = 0; i < r.out.size(); i++) {
    if (r.out[i] == '\033' && i + 1 < r.out.size() && r.out[i + 1] == '[') {
      size_t m = r.out.find_first_of("mK", i);
      ASSERT_NE(m, std::string::npos);
      i = m;
      continue;
    }
    plain += r.out[i];
  }
  EXPECT_EQ(ranges_of(plain, trailer_positions(plain, "//OFFMARK//")), (Names{"d", "x"})) << plain;
}

TEST(Offmark, TotalLinesInEveryBlockUnit) {
  TempDir t;
  std::string path = t.write_file("f", std::string(1 << 20, 'x'));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  uintmax_t bytes = static_cast<uintmax_t>(st.st_blocks) * 512;
  auto units = [&](uintmax_t unit) { return std::to_string((bytes + unit - 1) / unit); };
  struct Row {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string total;
  } rows[] = {
      {{"-s"}, {}, units(1024)},
      {{"-s", "-k"}, {{"BLOCK_SIZE", "512"}}, units(1024)},
      {{"-s", "--block-size=512"}, {}, units(512)},
      {{"-s", "--block-size=1M"}, {}, units(1 << 20)},
      {{"-s"}, {{"TAVE_BLOCK_SIZE", "4K"}}, units(4096)},
      {{"-s"}, {{"BLOCKSIZE", "512"}}, units(512)},
      {{"-s", "-h"}, {}, bytes == 1 << 20 ? "1.0M" : ""},
      {{"-s", "--si"}, {}, bytes == 1 << 20 ? "1.1M" : ""},
  };
  for (auto const &row : rows) {
    if (row.total.empty()) continue;  // the file system allocated more than the data
    auto r = run_tave({row.args, t.path(), row.env});
    std::string label = ::testing::PrintToString(row.args) + ::testing::PrintToString(row.env);
    EXPECT_EQ(r.out, "total " + row.total + "\n" + row.total + " f\n") << label;
  }
}

// With hyperlinks a header links its name, not the ":", to the directory's canonical name;
// an empty line still separates the listings.
TEST(Headers, HyperlinkedHeadersNameTheCanonicalDirectory) {
  TempDir t;
  t.make_dir("top");
  t.make_dir("top/s b");
  t.write_file("top/s b/f", "");
  char host[256] = "";
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  char *real = realpath(t.path().c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  std::string dir = real;
  free(real);
  auto escape = tave_test::uri_escape;
  auto link = [&](std::string const &path, std::string const &text) {
    return "\033]8;;file://" + escape(host, false) + escape(path, true) + "\a" + text +
           "\033]8;;\a";
  };
  auto r = run_tave({{"-R", "--hyperlink=always", "top"}, t.path()});
  EXPECT_EQ(r.out, link(dir + "/top", "top") + ":\n" + link(dir + "/top/s b", "s b") + "\n\n" +
                       link(dir + "/top/s b", "top/s b") + ":\n" + link(dir + "/top/s b/f", "f") +
                       "\n");
  EXPECT_TRUE(r.exited(0)) << r.err;
}

// A chain of directories deeper than PATH_MAX allows to name: everything up to the limit is
// listed depth-first, the first directory whose name is too long fails, and nothing crashes.
TEST(Headers, TreeDeeperThanPathMax) {
  TempDir t;
  int fd = open(t.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  int const depth = 10000;
  for (int i = 0; i < depth; i++) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << "level " << i;
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(next, 0);
    close(fd);
    fd = next;
  }
  close(fd);
  auto r = run_tave({{"-R", "d"}, t.path()});
  // Names up to 4,095 bytes can be opened: d, d/d, ... 2,048 levels, each listing its one
  // entry; the next level's name is too long.
  std::string expected, name = "d";
  for (; name.size() < 4096; name += "/d")
    expected += (expected.empty() ? "" : "\n") + name + ":\nd\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "tave: cannot open directory '" + name + "': File name too long\n");
  EXPECT_TRUE(r.exited(1)) << r.status << " " << r.signal;
}

}  // namespace
