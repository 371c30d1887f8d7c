// The confirmation prompts: the -i question, the answers, and the override question that only a
// terminal gets for a write-protected file.
#include <grp.h>
#include <pwd.h>

#include <gtest/gtest.h>

#include "tests/purj/purj_support.h"

namespace {

using purj_test::converse;
using purj_test::exists;
using purj_test::purj_in;
using tessu::test::TempDir;

std::string user_name(uid_t uid) {
  struct passwd *pw = getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}

std::string group_name(gid_t gid) {
  struct group *gr = getgrgid(gid);
  return gr ? gr->gr_name : std::to_string(gid);
}

TEST(PurjAnswers, OnlyAFirstCharacterYOrCapitalYAccepts) {
  struct Case {
    char const *input;  // none at all is end of input
    bool removed;
  };
  for (Case const &c : std::vector<Case>{{"y\n", true},
                                         {"Y\n", true},
                                         {"yes\n", true},
                                         {"yN\n", true},
                                         {"n\n", false},
                                         {"\n", false},
                                         {"", false},
                                         {" y\n", false},
                                         {"ny\n", false},
                                         {"y", true}}) {
    TempDir dir;
    dir.write_file("f", "x");
    auto cmd = purj_in(dir, {"-i", "f"});
    cmd.stdin_data = c.input;
    auto r = tessu::test::run(cmd);
    SCOPED_TRACE(std::string("answer \"") + c.input + "\"");
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.err, "remove f? ");
    EXPECT_EQ(exists(dir / "f"), !c.removed);
  }
}

TEST(PurjAnswers, TheRestOfAnAnswerLineIsDiscarded) {
  // "yes" must be consumed whole: a reader that kept "es" would answer the next prompts.
  TempDir dir;
  dir.write_file("a", "x");
  dir.write_file("b", "x");
  dir.write_file("c", "x");
  auto cmd = purj_in(dir, {"-iv", "a", "b", "c"});
  cmd.stdin_data = "yes\nno thanks\nY\n";
  auto r = tessu::test::run(cmd);
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.err, "remove a? remove b? remove c? ");
  EXPECT_EQ(r.out, "a\nc\n");
  EXPECT_TRUE(exists(dir / "b"));
}

class PurjOverride : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as uid 65534";
  }
  // purj run as uid 65534 with standard input on a terminal.
  tessu::test::Command on_terminal_as_nobody(const TempDir &dir, std::vector<std::string> args) {
    auto c = purj_in(dir, std::move(args));
    c.terminal = tessu::test::Terminal{};
    c.timeout = std::chrono::seconds(15);  // an unexpected question would wait for ever
    return purj_test::as_nobody(c);
  }
};

TEST_F(PurjOverride, AProtectedFileShowsModeOwnerAndGroup) {
  TempDir dir;
  dir.write_file("kept", "x", 0444);
  dir.write_file("gone", "x", 0444);
  purj_test::give_to_nobody(dir.path());
  const std::string owner = user_name(purj_test::nobody) + "/" + group_name(purj_test::nobody);
  auto r = converse(on_terminal_as_nobody(dir, {"kept", "gone"}),
                    {{"override r--r--r--  " + owner + " for kept? ", "n\n"},
                     {"override r--r--r--  " + owner + " for gone? ", "y\n"}});
  EXPECT_TRUE(r.exited(0));
  EXPECT_TRUE(exists(dir / "kept"));
  EXPECT_FALSE(exists(dir / "gone"));
}

TEST_F(PurjOverride, OwnersWithoutNamesAreShownAsNumbers) {
  const uid_t uid = 4242;
  const gid_t gid = 4243;
  if (getpwuid(uid) || getgrgid(gid)) GTEST_SKIP() << "ids 4242/4243 have names here";
  TempDir dir;
  dir.write_file("f", "x", 04751);
  purj_test::give_to_nobody(dir.path());
  ASSERT_EQ(lchown((dir / "f").c_str(), uid, gid), 0);
  chmod((dir / "f").c_str(), 04751);  // chown clears set-user-id
  auto r = converse(on_terminal_as_nobody(dir, {"f"}),
                    {{"override rwsr-x--x  4242/4243 for f? ", "y\n"}});
  EXPECT_TRUE(r.exited(0));
  EXPECT_FALSE(exists(dir / "f"));
}

TEST_F(PurjOverride, NoQuestionForWritableFilesLinksOrAPipedInput) {
  TempDir dir;
  dir.write_file("target", "x", 0444);  // stays root's: not writable for 65534
  dir.make_dir("d", 0777);
  dir.write_file("d/mine", "x", 0644);
  dir.make_symlink("d/link", "../target");
  dir.write_file("d/protected", "x", 0444);
  purj_test::give_to_nobody(dir / "d");
  // On a terminal: the writable file and the link (whose target is protected) go silently.
  auto r = tessu::test::run(on_terminal_as_nobody(dir, {"d/mine", "d/link"}));
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(exists(dir / "d/mine"));
  EXPECT_FALSE(exists(dir / "d/link"));
  EXPECT_TRUE(exists(dir / "target"));
  // Not on a terminal: even the protected file goes without a question.
  auto piped = purj_test::as_nobody(purj_in(dir, {"d/protected"}));
  piped.stdin_data = "";
  auto p = tessu::test::run(piped);
  EXPECT_TRUE(p.exited(0));
  EXPECT_EQ(p.err, "");
  EXPECT_FALSE(exists(dir / "d/protected"));
}

// The immutable and append-only attributes protect a file even from the superuser; the
// question names them, and the removal then fails with the system's reason.
TEST(PurjFlags, InodeAttributesAreShownAsFlagsAndBlockRemoval) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set inode attributes";
  struct Case {
    char const *attributes;
    char const *flags_text;
  };
  for (Case const &c : std::vector<Case>{{"+i", "schg "}, {"+a", "sappnd "}, {"+ia", "schg,sappnd "}}) {
    TempDir dir;
    dir.write_file("f", "x", 0644);
    if (tessu::test::shell("chattr " + std::string(c.attributes) + " " + (dir / "f") + " 2>/dev/null") != 0)
      GTEST_SKIP() << "chattr does not work here";
    auto cmd = purj_in(dir, {"f"});
    cmd.terminal = tessu::test::Terminal{};
    SCOPED_TRACE(c.attributes);
    auto r = converse(cmd, {{std::string("override rw-r--r--  root/") + group_name(0) + " " +
                                 c.flags_text + "for f? ",
                             "y\n"}});
    EXPECT_TRUE(r.exited(1));
    EXPECT_TRUE(r.err.ends_with("purj: f: Operation not permitted\n")) << r.err;
    EXPECT_TRUE(exists(dir / "f"));
  }
}

}  // namespace
