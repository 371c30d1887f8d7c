// File records and directory reading: which entries are shown, how operands that are
// links are followed, when files are examined at all, and how failing or odd files are
// reported without stopping the listing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tests/tave/tave_run.h"

namespace {

using tave_test::Call;
using tave_test::run_tave;
using tessu::test::TempDir;

TEST(Files, EntryFilters) {
  TempDir t;
  for (char const *n : {".hidden", "keep", "old~", ".old~", "x.o"}) t.write_file(n, "");
  struct Row {
    std::vector<std::string> args;
    std::string out;
  } rows[] = {
      {{}, "keep\nold~\nx.o\n"},
      {{"-a"}, ".\n..\n.hidden\n.old~\nkeep\nold~\nx.o\n"},
      {{"-A"}, ".hidden\n.old~\nkeep\nold~\nx.o\n"},
      {{"-B"}, "keep\nx.o\n"},
      {{"-a", "-B"}, ".\n..\n.hidden\nkeep\nx.o\n"},
      {{"--hide=*.o"}, "keep\nold~\n"},
      {{"--hide=*.o", "-A"}, ".hidden\n.old~\nkeep\nold~\nx.o\n"},  // -A overrides --hide
      {{"--hide=*.o", "-a", "-I", "k*"}, ".\n..\n.hidden\n.old~\nold~\nx.o\n"},  // -I still applies
      {{"-a", "-I", "*"}, ".\n..\n.hidden\n.old~\n"},  // a wildcard never matches a leading dot
      {{"-I", "keep", "keep"}, "keep\n"},              // operands are never filtered
  };
  for (auto const &row : rows) {
    auto r = run_tave({row.args, t.path()});
    EXPECT_EQ(r.out, row.out) << ::testing::PrintToString(row.args);
    EXPECT_TRUE(r.exited(0));
  }
}

TEST(Files, OperandLinksAreFollowedAsTheOptionsSay) {
  TempDir t;
  t.make_dir("dir");
  t.write_file("dir/inside", "");
  t.make_symlink("link", "dir");
  t.make_symlink("dangling", "nowhere");
  struct Row {
    std::vector<std::string> args;
    std::string out_start;
    std::string err;
    int status;
  } rows[] = {
      {{"link"}, "inside\n", "", 0},
      {{"-d", "link"}, "link\n", "", 0},
      {{"-F", "link"}, "link@\n", "", 0},
      {{"-l", "link"}, "lrwxrwxrwx", "", 0},
      {{"-l", "-H", "link"}, "total ", "", 0},
      {{"-F", "-L", "link"}, "inside\n", "", 0},
      {{"-d", "-L", "link"}, "link\n", "", 0},
      {{"dangling"}, "dangling\n", "", 0},
      {{"-H", "dangling"}, "", "tave: cannot access 'dangling': No such file or directory\n", 2},
      {{"-L", "dangling"}, "", "tave: cannot access 'dangling': No such file or directory\n", 2},
      {{"--dereference-command-line-symlink-to-dir", "-l", "link"}, "total ", "", 0},
  };
  for (auto const &row : rows) {
    auto r = run_tave({row.args, t.path()});
    std::string label = ::testing::PrintToString(row.args);
    EXPECT_EQ(r.out.substr(0, row.out_start.size()), row.out_start) << label << r.out;
    if (row.out_start.empty()) {
      EXPECT_EQ(r.out, "") << label;
    }
    EXPECT_EQ(r.err, row.err) << label;
    EXPECT_TRUE(r.exited(row.status)) << label;
  }
  // A link inside a directory is itself, unless -L.
  EXPECT_EQ(run_tave({{"-F", "."}, t.path()}).out, "dangling@\ndir/\nlink@\n");
  EXPECT_EQ(run_tave({{"-F", "-L", "."}, t.path()}).out.find("link/\n") != std::string::npos, true);
}

// The faulty build makes every status query of a name fail, which shows exactly when the
// lister examines directory entries: a plain listing must not examine them at all.
TEST(Files, EntriesAreExaminedOnlyWhenTheOutputNeedsIt) {
  TempDir t;
  t.make_dir("d");
  t.write_file("d/gone", "");
  t.make_dir("d/sub");
  struct Row {
    std::vector<std::string> args;
    bool examined;
  } rows[] = {
      {{}, false},          {{"-1", "-U"}, false}, {{"-C"}, false},   {{"-m"}, false},
      {{"-p"}, false},      {{"-r"}, false},       {{"-X"}, false},   {{"-v"}, false},
      {{"-F"}, true},       {{"--file-type"}, false},
      {{"-i"}, true},       {{"-s"}, true},        {{"-l"}, true},    {{"-t"}, true},
      {{"-S"}, true},       {{"-Z"}, true},        {{"--hyperlink=always"}, true},
      {{"-R"}, false},      {{"-L", "-R"}, false},
  };
  for (auto const &row : rows) {
    std::vector<std::string> args = row.args;
    args.push_back("d");
    auto r = run_tave({args, t.path(), {{"TAVE_FAULT_VANISH", "gone"}}, "tave_faulty"});
    std::string label = ::testing::PrintToString(row.args);
    bool reported = r.err.find("cannot access 'd/gone'") != std::string::npos;
    EXPECT_EQ(reported, row.examined) << label << r.err;
    EXPECT_TRUE(r.exited(row.examined ? 1 : 0)) << label << " status " << r.status;
    EXPECT_NE(r.out.find("gone"), std::string::npos) << label << ": the name is still listed";
  }
}

TEST(Files, VanishedEntryInLongFormat) {
  TempDir t;
  t.make_dir("d");
  t.write_file("d/gone", "");
  t.write_file("d/here", "");
  auto r = run_tave({{"-l", "d"}, t.path(), {{"TAVE_FAULT_VANISH", "gone"}}, "tave_faulty"});
  EXPECT_EQ(r.err, "tave: cannot access 'd/gone': No such file or directory\n");
  EXPECT_TRUE(r.exited(1));
  auto gone_line = r.out.substr(r.out.find('\n') + 1);
  gone_line = gone_line.substr(0, gone_line.find('\n'));
  EXPECT_EQ(gone_line.rfind("-?????????", 0), 0u) << r.out;
  EXPECT_EQ(gone_line.substr(gone_line.size() - 5), " gone") << r.out;
  EXPECT_NE(r.out.find(" here\n"), std::string::npos);
}

// Entries of "." go by their bare names; elsewhere the directory name is joined with one "/".
TEST(Files, EntriesAreExaminedUnderTheirDirectorysName) {
  TempDir t;
  t.make_dir("d");
  t.write_file("d/gone", "");
  struct Row {
    std::string cwd;
    std::string operand;
    std::string shown;
  } rows[] = {
      {"d", "", "gone"},       {"d", ".", "gone"},      {"", "d", "d/gone"},
      {"", "d/", "d/gone"},    {"", "./d", "./d/gone"}, {"", "d//", "d//gone"},
      {"", t / "d", t / "d/gone"},
  };
  for (auto const &row : rows) {
    std::vector<std::string> args = {"-l"};
    if (!row.operand.empty()) args.push_back(row.operand);
    auto r = run_tave({args, row.cwd.empty() ? t.path() : t / row.cwd,
                       {{"TAVE_FAULT_VANISH", "gone"}}, "tave_faulty"});
    EXPECT_EQ(r.err, "tave: cannot access '" + row.shown + "': No such file or directory\n")
        << row.operand;
    EXPECT_TRUE(r.exited(1)) << row.operand;
  }
}

// A relative link target is looked up beside the link, not in the working folder.
TEST(Files, LinkTargetsAreExaminedBesideTheLink) {
  TempDir t;
  t.make_dir("d");
  t.make_dir("d/sub");
  t.make_symlink("d/rel", "sub");
  t.make_symlink("d/up", "../d/sub");
  t.make_symlink("d/abs", t / "d/sub");
  t.make_symlink("d/dangling", "nowhere");
  struct Row {
    std::string cwd;
    std::string operand;
  } rows[] = {{"d", ""}, {"", "d"}, {"", "d/"}, {"", t / "d"}};
  for (auto const &row : rows) {
    std::vector<std::string> args = {"-lF"};
    if (!row.operand.empty()) args.push_back(row.operand);
    auto r = run_tave({args, row.cwd.empty() ? t.path() : t / row.cwd});
    std::string label = row.cwd + " " + row.operand;
    EXPECT_NE(r.out.find(" rel -> sub/\n"), std::string::npos) << label << r.out;
    EXPECT_NE(r.out.find(" up -> ../d/sub/\n"), std::string::npos) << label << r.out;
    EXPECT_NE(r.out.find(" abs -> " + (t / "d/sub") + "/\n"), std::string::npos) << label;
    EXPECT_NE(r.out.find(" dangling -> nowhere\n"), std::string::npos) << label << r.out;
    EXPECT_TRUE(r.exited(0)) << label << r.err;
  }
}

TEST(Files, ReadingErrorsMidDirectory) {
  TempDir t;
  t.make_dir("d");
  for (int i = 0; i < 10; i++) t.write_file("d/f" + std::to_string(i), "");
  auto count_lines = [](std::string const &s) { return std::count(s.begin(), s.end(), '\n'); };
  // Three reads succeed (".", ".." and one file at most), then EIO ends the reading.
  auto r = run_tave({{"-U", "d"}, t.path(),
                     {{"TAVE_FAULT_READDIR_AFTER", "3"}, {"TAVE_FAULT_READDIR_ERRNO", "EIO"}},
                     "tave_faulty"});
  EXPECT_EQ(r.err, "tave: reading directory 'd': Input/output error\n");
  EXPECT_TRUE(r.exited(2));
  EXPECT_LE(count_lines(r.out), 3);
  // EOVERFLOW skips only the failing entry: all ten names come out.
  r = run_tave({{"-a", "d"}, t.path(),
                {{"TAVE_FAULT_READDIR_AFTER", "3"}, {"TAVE_FAULT_READDIR_ERRNO", "EOVERFLOW"}},
                "tave_faulty"});
  EXPECT_EQ(r.err, "tave: reading directory 'd': Value too large for defined data type\n");
  EXPECT_TRUE(r.exited(2));
  EXPECT_EQ(count_lines(r.out), 12);
  // Inside a recursive listing the same failure is minor.
  t.make_dir("top");
  t.make_dir("top/d");
  t.write_file("top/d/x", "");
  // Reads 0-3 are top's three entries and its end; read 4 is the first in top/d.
  r = run_tave({{"-R", "top"}, t.path(),
                {{"TAVE_FAULT_READDIR_AFTER", "4"}, {"TAVE_FAULT_READDIR_ERRNO", "EIO"}},
                "tave_faulty"});
  EXPECT_EQ(r.err, "tave: reading directory 'top/d': Input/output error\n");
  EXPECT_TRUE(r.exited(1)) << r.status;
}

// Unsorted one-per-line listings print each entry as it is read, so a later reading error
// comes out after the names before it; any other listing reads the whole directory first.
TEST(Files, UnsortedSingleColumnStreamsEntries) {
  TempDir t;
  t.make_dir("d");
  for (int i = 0; i < 10; i++) t.write_file("d/f" + std::to_string(i), "");
  struct Row {
    std::vector<std::string> args;
    bool streams;
  } rows[] = {{{"-1", "-U"}, true}, {{"-1"}, false}, {{"-C", "-U"}, false},
              {{"-1", "-U", "-s"}, false}, {{"-1", "-U", "-R"}, false}};
  for (auto const &row : rows) {
    tessu::test::Command c;
    c.program = tessu::test::program_path("tave_faulty");
    c.argv0 = "tave";
    c.args = row.args;
    c.args.push_back("d");
    c.cwd = t.path();
    c.env = {{"TAVE_FAULT_READDIR_AFTER", "4"}, {"TAVE_FAULT_READDIR_ERRNO", "EIO"}};
    c.terminal = tessu::test::Terminal{true, true, true, 24, 80};
    auto r = tessu::test::run(c);
    std::string label = ::testing::PrintToString(row.args);
    size_t diag = r.out.find("tave: reading directory 'd': Input/output error");
    size_t name = r.out.find("f");
    ASSERT_NE(diag, std::string::npos) << label << r.out;
    ASSERT_NE(name, std::string::npos) << label << r.out;
    EXPECT_EQ(name < diag, row.streams) << label << r.out;
  }
}

TEST(Files, OddNamesAndLongPaths) {
  TempDir t;
  std::string long_name(255, 'n');
  std::string bytes = "\x01\xff\n\t\\\"' $";
  t.write_file(long_name, "");
  t.write_file(bytes, "");
  auto r = run_tave({{}, t.path()});
  EXPECT_EQ(r.out, bytes + "\n" + long_name + "\n");
  EXPECT_TRUE(r.exited(0));
  r = run_tave({{"-l", "--quoting-style=c"}, t.path()});
  EXPECT_NE(r.out.find(" \"\\001\\377\\n\\t\\\\\\\"' $\"\n"), std::string::npos) << r.out;

  // A 4,000-byte operand path: an existing one is listed, a missing one reported.
  std::string rel;
  while (rel.size() < 3900) {
    rel += (rel.empty() ? "" : "/") + std::string(200, 'd');
    t.make_dir(rel);
  }
  t.write_file(rel + "/leaf", "");
  std::string deep = t.path() + "/" + rel;
  ASSERT_GT(deep.size(), 3900u);
  r = run_tave({{"-l", deep}, t.path()});
  EXPECT_TRUE(r.exited(0)) << r.err;
  EXPECT_NE(r.out.find(" leaf\n"), std::string::npos);
  r = run_tave({{deep + "/missing" + std::string(100, 'm')}, t.path()});
  EXPECT_TRUE(r.exited(2));
  EXPECT_EQ(r.err.rfind("tave: cannot access '" + deep + "/missing", 0), 0u);
}

TEST(Files, AccessListsCapabilitiesAndContexts) {
  TempDir t;
  t.write_file("plain", "");
  t.write_file("listed", "");
  t.make_dir("dir");
  if (tessu::test::shell("setfacl -m u:65534:r '" + (t / "listed") + "' 2>/dev/null") != 0 ||
      tessu::test::shell("setfacl -d -m u:65534:r '" + (t / "dir") + "' 2>/dev/null") != 0)
    GTEST_SKIP() << "setfacl is not available or the file system has no access lists";
  auto r = run_tave({{"-l"}, t.path()});
  EXPECT_NE(r.out.find("drwxr-xr-x+ "), std::string::npos) << r.out;  // default list only
  EXPECT_NE(r.out.find("-rw-r--r--+ "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("-rw-r--r-- "), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");

  // Without security contexts on this system every context is "?".
  r = run_tave({{"-Z", "plain"}, t.path()});
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.err, "");
  if (r.out != "? plain\n") {
    EXPECT_NE(r.out.find(":"), std::string::npos) << "a real context has fields: " << r.out;
  }

  // A capability shows in its colour; the capability query is asked only with colour.
  std::string capfile = t.write_file("capped", "#!/bin/sh\n", 0755);
  if (tessu::test::shell("setcap cap_net_raw+ep '" + capfile + "' 2>/dev/null") != 0)
    GTEST_SKIP() << "setcap is not available";
  r = run_tave({{"--color=always", "capped", "plain"}, t.path(), {{"TERM", "xterm"}}});
  EXPECT_NE(r.out.find("\033[30;41mcapped"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\033[30;41mplain"), std::string::npos) << r.out;
}

TEST(Files, HyperlinksUseTheCanonicalAbsoluteName) {
  TempDir t;
  t.make_dir("dir");
  t.write_file("dir/f", "");
  t.make_symlink("link", "dir/f");
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  char *real = realpath(t.path().c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  std::string prefix = std::string("\033]8;;file://") + host + real;
  free(real);
  auto r = run_tave({{"--hyperlink=always", "dir", "link"}, t.path()});
  EXPECT_TRUE(r.exited(0)) << r.err;
  // The link's target is reached through the canonical name; entries of a directory
  // operand are named through it.
  EXPECT_NE(r.out.find(prefix + "/dir/f\alink\033]8;;\a"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(prefix + "/dir/f\af\033]8;;\a"), std::string::npos) << r.out;
}

}  // namespace
