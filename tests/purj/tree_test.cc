// Removal of whole trees: order and -v lines, the prompts of both modes, what is kept when
// something inside cannot go, links that lead out of the tree, and very deep trees.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/purj/purj_support.h"

namespace {

using purj_test::converse;
using purj_test::exists;
using purj_test::purj_in;
using purj_test::run_purj;
using tessu::test::Command;
using tessu::test::TempDir;

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  EXPECT_EQ(start, text.size()) << "unterminated last line";
  return lines;
}

// t/{a/{b/{x}, y}, z, link -> a}
void build_small_tree(const TempDir &dir) {
  dir.make_dir("t");
  dir.make_dir("t/a");
  dir.make_dir("t/a/b");
  dir.write_file("t/a/b/x", "x");
  dir.write_file("t/a/y", "y");
  dir.write_file("t/z", "z");
  dir.make_symlink("t/link", "a");
}

// The walk asks for status of every entry as root and for none otherwise; both must list the
// same entries, each directory after everything inside it.
TEST(PurjTree, VerboseListsEveryEntryWithDirectoriesAfterTheirContents) {
  for (bool unprivileged : {false, true}) {
    if (unprivileged && geteuid() != 0) continue;
    TempDir dir;
    build_small_tree(dir);
    Command c = purj_in(dir, {"-rv", "t"});
    if (unprivileged) {
      purj_test::give_to_nobody(dir.path());
      c = purj_test::as_nobody(c);
    }
    SCOPED_TRACE(unprivileged ? "as 65534" : "as root");
    auto r = tessu::test::run(c);
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.err, "");
    auto lines = lines_of(r.out);
    auto sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"t", "t/a", "t/a/b", "t/a/b/x", "t/a/y", "t/link",
                                                "t/z"}));
    auto at = [&](const char *name) { return std::find(lines.begin(), lines.end(), name); };
    EXPECT_LT(at("t/a/b/x"), at("t/a/b"));
    EXPECT_LT(at("t/a/b"), at("t/a"));
    EXPECT_LT(at("t/a/y"), at("t/a"));
    EXPECT_EQ(lines.back(), "t");
    EXPECT_FALSE(exists(dir / "t"));
  }
}

TEST(PurjTree, MissingOperands) {
  TempDir dir;
  dir.write_file("f", "x");
  auto plain = run_purj(dir, {"-r", "missing", "f"});
  EXPECT_TRUE(plain.exited(1));
  EXPECT_EQ(plain.err, "purj: missing: No such file or directory\n");
  EXPECT_FALSE(exists(dir / "f"));
  auto forced = run_purj(dir, {"-rf", "missing"});
  EXPECT_TRUE(forced.exited(0));
  EXPECT_EQ(forced.err, "");
}

TEST(PurjTree, AWalkThatCannotStartEndsTheRun) {
  TempDir dir;
  dir.write_file("f", "x");
  auto plain = run_purj(dir, {"-r", "", "f"});
  EXPECT_TRUE(plain.exited(1));
  EXPECT_EQ(plain.err, "purj: No such file or directory\n");
  EXPECT_TRUE(exists(dir / "f"));
  auto forced = run_purj(dir, {"-rf", "", "f"});
  EXPECT_TRUE(forced.exited(0));
  EXPECT_EQ(forced.err, "");
  EXPECT_TRUE(exists(dir / "f"));
}

struct Dialogue {
  bool legacy;
  std::vector<purj_test::Exchange> script;
  int status;
  bool f_kept, d_kept;
};

TEST(PurjTree, InteractivePromptsInBothModes) {
  const std::vector<Dialogue> cases = {
      // Conformance: enter, each file, then the directory itself.
      {false,
       {{"examine files in directory d? ", "y\n"}, {"remove d/f? ", "y\n"}, {"remove d? ", "y\n"}},
       0, false, false},
      {false, {{"examine files in directory d? ", "n\n"}}, 0, true, true},
      {false,
       {{"examine files in directory d? ", "y\n"}, {"remove d/f? ", "n\n"}, {"remove d? ", "y\n"}},
       1, true, true},
      {false,
       {{"examine files in directory d? ", "y\n"}, {"remove d/f? ", "y\n"}, {"remove d? ", "n\n"}},
       0, false, true},
      // Legacy: one question per directory, before its contents.
      {true, {{"remove d? ", "y\n"}, {"remove d/f? ", "y\n"}}, 0, false, false},
      {true, {{"remove d? ", "n\n"}}, 0, true, true},
      {true, {{"remove d? ", "y\n"}, {"remove d/f? ", "n\n"}}, 1, true, true},
  };
  for (Dialogue const &c : cases) {
    TempDir dir;
    dir.make_dir("d");
    dir.write_file("d/f", "x");
    Command cmd = purj_in(dir, {"-ri", "d"});
    cmd.terminal = tessu::test::Terminal{};
    cmd.timeout = std::chrono::seconds(15);
    if (c.legacy) cmd.env["PURJ_COMPAT_MODE"] = "legacy";
    std::string row = c.legacy ? "legacy:" : "conformance:";
    for (auto const &step : c.script) row += " " + step.prompt + step.answer.substr(0, 1);
    SCOPED_TRACE(row);
    auto r = converse(cmd, c.script);
    EXPECT_TRUE(r.exited(c.status));
    std::string expected_err;
    for (auto const &step : c.script) expected_err += step.prompt;
    if (c.status == 1) expected_err += "purj: d: Directory not empty\n";
    EXPECT_EQ(r.err, expected_err);
    EXPECT_EQ(exists(dir / "d/f"), c.f_kept);
    EXPECT_EQ(exists(dir / "d"), c.d_kept);
  }
}

TEST(PurjTree, OverrideQuestionsUseThePathFromTheOperand) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as uid 65534";
  struct passwd *pw = getpwuid(purj_test::nobody);
  struct group *gr = getgrgid(purj_test::nobody);
  const std::string owner = std::string(pw ? pw->pw_name : "65534") + "/" +
                            (gr ? gr->gr_name : "65534");
  for (bool legacy : {false, true}) {
    TempDir dir;
    dir.make_dir("t");
    dir.make_dir("t/sub");
    dir.write_file("t/sub/f", "x", 0444);
    dir.make_dir("t/locked", 0555);
    purj_test::give_to_nobody(dir / "t");
    chmod((dir / "t").c_str(), 0755);
    // Only the protected entries are asked about; the directories around them are writable.
    Command cmd = purj_test::as_nobody(purj_in(dir, {"-r", "t/sub", "t/locked"}));
    cmd.terminal = tessu::test::Terminal{};
    cmd.timeout = std::chrono::seconds(15);
    if (legacy) cmd.env["PURJ_COMPAT_MODE"] = "legacy";
    SCOPED_TRACE(legacy ? "legacy" : "conformance");
    auto r = converse(cmd, {{"override r--r--r--  " + owner + " for t/sub/f? ", "y\n"},
                            {"override r-xr-xr-x  " + owner + " for t/locked? ", "n\n"}});
    EXPECT_TRUE(r.exited(0));
    EXPECT_FALSE(exists(dir / "t/sub"));
    EXPECT_TRUE(exists(dir / "t/locked"));
  }
}

// A write-protected directory is asked about before its contents in legacy mode and after
// them, just before its removal, in conformance mode.
TEST(PurjTree, AProtectedDirectoryIsAskedAboutWhereTheModeSays) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as uid 65534";
  struct passwd *pw = getpwuid(purj_test::nobody);
  struct group *gr = getgrgid(purj_test::nobody);
  const std::string owner = std::string(pw ? pw->pw_name : "65534") + "/" +
                            (gr ? gr->gr_name : "65534");
  const purj_test::Exchange file = {"override r--r--r--  " + owner + " for p/f? ", "n\n"};
  const purj_test::Exchange directory = {"override r-xr-xr-x  " + owner + " for p? ", "y\n"};
  for (bool legacy : {false, true}) {
    TempDir dir;
    dir.make_dir("p");
    dir.write_file("p/f", "x", 0444);
    purj_test::give_to_nobody(dir.path());
    chmod((dir / "p").c_str(), 0555);
    Command cmd = purj_test::as_nobody(purj_in(dir, {"-r", "p"}));
    cmd.terminal = tessu::test::Terminal{};
    cmd.timeout = std::chrono::seconds(15);
    if (legacy) cmd.env["PURJ_COMPAT_MODE"] = "legacy";
    SCOPED_TRACE(legacy ? "legacy" : "conformance");
    auto r = converse(cmd, legacy ? std::vector{directory, file} : std::vector{file, directory});
    EXPECT_TRUE(r.exited(1));
    EXPECT_TRUE(r.err.ends_with("? purj: p: Directory not empty\n")) << r.err;
    EXPECT_TRUE(exists(dir / "p/f"));
    chmod((dir / "p").c_str(), 0755);
  }
}

TEST(PurjTree, UnreadableDirectoriesAreReportedAndKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as uid 65534";
  for (const char *option : {"-r", "-rf"}) {
    TempDir dir;
    dir.make_dir("t");
    dir.make_dir("t/closed");
    dir.write_file("t/closed/x", "x");
    dir.make_dir("t/open");
    dir.write_file("t/open/y", "y");
    purj_test::give_to_nobody(dir.path());
    chmod((dir / "t/closed").c_str(), 0);
    auto r = tessu::test::run(purj_test::as_nobody(purj_in(dir, {option, "t"})));
    SCOPED_TRACE(option);
    EXPECT_TRUE(r.exited(1));
    EXPECT_EQ(r.err, "purj: t/closed: Permission denied\npurj: t: Directory not empty\n");
    EXPECT_TRUE(exists(dir / "t/closed/x"));
    EXPECT_FALSE(exists(dir / "t/open"));
    chmod((dir / "t/closed").c_str(), 0755);
  }
}

TEST(PurjTree, AnImmutableFileKeepsItselfAndItsDirectories) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set inode attributes";
  TempDir dir;
  dir.make_dir("t");
  dir.make_dir("t/d");
  dir.write_file("t/d/held", "x");
  dir.write_file("t/other", "x");
  if (tessu::test::shell("chattr +i " + (dir / "t/d/held") + " 2>/dev/null") != 0)
    GTEST_SKIP() << "chattr does not work here";
  auto r = run_purj(dir, {"-rf", "t"});
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.err,
            "purj: t/d/held: Operation not permitted\n"
            "purj: t/d: Directory not empty\n"
            "purj: t: Directory not empty\n");
  EXPECT_TRUE(exists(dir / "t/d/held"));
  EXPECT_FALSE(exists(dir / "t/other"));
}

// Nothing a link inside the tree points at may be touched: not a folder elsewhere, not the
// tree's own parent, not the root.
TEST(PurjTree, LinksOutOfTheTreeAreRemovedNotFollowed) {
  TempDir dir;
  dir.make_dir("outside");
  dir.make_dir("outside/deep");
  dir.write_file("outside/deep/keep", "k");
  dir.write_file("outside/file", "k");
  dir.write_file("beside", "k");
  dir.make_dir("t");
  dir.make_dir("t/inner");
  dir.make_symlink("t/to_outside", dir / "outside");
  dir.make_symlink("t/inner/to_parent", "../..");
  dir.make_symlink("t/inner/to_file", "../../outside/file");
  dir.make_symlink("t/to_root", "/");
  dir.make_symlink("t/dangling", "nowhere");
  dir.make_symlink("oplink", "outside");
  auto r = run_purj(dir, {"-rfv", "t", "oplink"});
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines_of(r.out).size(), 8u) << r.out;
  EXPECT_FALSE(exists(dir / "t"));
  EXPECT_FALSE(exists(dir / "oplink"));
  for (const char *name : {"outside/deep/keep", "outside/file", "beside"})
    EXPECT_TRUE(exists(dir / name)) << name;
}

// A trailing slash makes the system resolve a link to a directory. The link is what was
// named, so such an operand is refused and the directory behind it keeps all it holds; a real
// directory named with a slash is removed as usual.
TEST(PurjTree, AnOperandEndingInASlashNeverLeadsThroughALink) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *out;
    const char *err;
  };
  const std::vector<Case> cases = {
      {{"-rv", "link/"}, 1, "", "purj: link/: Not a directory\n"},
      {{"-rfv", "link//", "d/"}, 1, "d/f\nd/\n", "purj: link//: Not a directory\n"},
      {{"-rv", "in/link/"}, 1, "", "purj: in/link/: Not a directory\n"},
      {{"-dv", "emptylink/"}, 1, "", "purj: emptylink/: Not a directory\n"},
  };
  for (Case const &c : cases) {
    TempDir dir;
    dir.make_dir("outside");
    dir.make_dir("outside/sub");
    dir.write_file("outside/sub/keep", "k");
    dir.write_file("outside/keep", "k");
    dir.make_dir("empty");
    dir.make_dir("in");
    dir.make_dir("d");
    dir.write_file("d/f", "x");
    dir.make_symlink("link", "outside");
    dir.make_symlink("in/link", "../outside");
    dir.make_symlink("emptylink", "empty");
    auto r = run_purj(dir, c.args);
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    EXPECT_TRUE(r.exited(c.status));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    for (const char *name : {"outside/sub/keep", "outside/keep", "empty", "link", "in/link"})
      EXPECT_TRUE(exists(dir / name)) << name;
    EXPECT_EQ(exists(dir / "d"), c.args.size() < 3);
  }
}

// Nests `depth` directories named `name` in `dir` and puts a file "leaf" in the innermost.
void make_nested(const TempDir &dir, int depth, const std::string &name = "a") {
  int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0) << "level " << i;
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  int leaf = openat(fd, "leaf", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(leaf, 0);
  close(leaf);
  close(fd);
}

// 10,000 nested one-letter directories: a path of 20,000 bytes, far beyond PATH_MAX.
TEST(PurjTree, VeryDeepTreesAreRemovedCompletely) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(make_nested(dir, 10000));
  for (const char *option : {"-r", "-rf"}) {
    auto r = run_purj(dir, {option, "a"});
    EXPECT_TRUE(r.exited(0)) << option;
    EXPECT_EQ(r.err, "");
    if (!exists(dir / "a")) break;
  }
  EXPECT_FALSE(exists(dir / "a"));
}

// A path longer than the walker can hold (65,535 bytes; here 300 names of 255 bytes) ends the
// walk with an error: the run stops there, with -f too, and leaves the later operands alone.
TEST(PurjTree, ATreeTooDeepForTheWalkerEndsTheRun) {
  TempDir dir;
  const std::string name(255, 'n');
  ASSERT_NO_FATAL_FAILURE(make_nested(dir, 300, name));
  dir.write_file("after", "x");
  auto r = run_purj(dir, {"-rf", name, "after"});
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.err, "purj: fts_read: File name too long\n");
  EXPECT_TRUE(exists(dir / "after"));
}

// A walk error entry ends the run at once, even with -f: what was removed before it is
// listed, nothing after it is touched.
TEST(PurjTree, AWalkErrorEndsTheRunAtOnce) {
  for (const char *option : {"-rv", "-rfv"}) {
    TempDir dir;
    dir.write_file("first", "x");
    dir.make_dir("walk-error");
    dir.write_file("walk-error/x", "x");
    dir.write_file("after", "x");
    Command c = purj_in(dir, {option, "first", "walk-error", "after"});
    c.program = PURJ_WALK_ERROR;
    c.argv0 = "purj";
    auto r = tessu::test::run(c);
    SCOPED_TRACE(option);
    EXPECT_TRUE(r.exited(1));
    EXPECT_EQ(r.out, "first\n");
    EXPECT_EQ(r.err, "purj: walk-error: Input/output error\n");
    EXPECT_FALSE(exists(dir / "first"));
    EXPECT_TRUE(exists(dir / "walk-error/x"));
    EXPECT_TRUE(exists(dir / "after"));
  }
}

}  // namespace
