// The command line: usage errors, the dot operands, option order and the klipp personality.
#include <gtest/gtest.h>

#include "tests/purj/purj_support.h"

namespace {

using purj_test::exists;
using purj_test::purj_in;
using purj_test::run_purj;
using tessu::test::TempDir;

// Runs the program in a fresh temporary directory for each scenario and checks three things
// together: the exit status, the exact text on standard output and error, and which files are
// left. purj_in builds the command, with a third argument that picks the name it runs under, and
// run_purj is the short way when the command needs no further changes. Status 64 goes with a usage
// error, 1 with an operand that could not be removed, and 0 with success, which includes a
// declined question.
constexpr char usage_text[] =
    "usage: purj [-f | -i] [-dPRrvW] file ...\n"
    "       klipp file\n";

TEST(PurjUsage, UsageErrorsPrintTheTwoLinesAndExit64) {
  TempDir dir;
  dir.write_file("f", "x");
  struct Case {
    std::vector<std::string> args;
    char const *name;
  };
  // Options alone do not count as operands, so "-i" and "-dPRrvW" fail like an empty command line.
  // klipp takes exactly one operand: none and two are both errors, and in the two-operand case f
  // must survive.
  for (Case const &c : std::vector<Case>{{{}, "purj"},
                                         {{"-i"}, "purj"},
                                         {{"-dPRrvW"}, "purj"},
                                         {{}, "klipp"},
                                         {{"f", "g"}, "klipp"}}) {
    auto r = tessu::test::run(purj_in(dir, c.args, c.name));
    SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.args.size()) + " args");
    EXPECT_TRUE(r.exited(64));
    EXPECT_EQ(r.err, usage_text);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(exists(dir / "f"));
}

TEST(PurjUsage, UnknownOptionGetsTheParserMessageThenUsage) {
  TempDir dir;
  dir.write_file("f", "x");
  auto r = run_purj(dir, {"-x", "f"});
  EXPECT_TRUE(r.exited(64));
  EXPECT_NE(r.err.find("invalid option -- 'x'\n"), std::string::npos) << r.err;
  // The parser's message comes first, so the usage text is matched as the end of the output, not
  // as the whole of it.
  EXPECT_TRUE(r.err.ends_with(usage_text)) << r.err;
  EXPECT_TRUE(exists(dir / "f"));
}

TEST(PurjUsage, ForceWithoutOperandsIsSilentSuccess) {
  TempDir dir;
  auto r = run_purj(dir, {"-f"});
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
}

TEST(PurjDots, DotOperandsAreRejectedOnceAndTheRestRemoved) {
  const std::string dot_message = "purj: \".\" and \"..\" may not be removed\n";
  const std::vector<std::vector<std::string>> cases = {
      {".", "f"}, {"d/..", "d/.", "f"}, {"../", "f"}, {"-r", "d/./", "f"}, {"-f", "./.", "f"},
  };
  // Each case removes f, so each needs its own directory.
  for (auto const &args : cases) {
    TempDir dir;
    dir.make_dir("d");
    dir.write_file("f", "x");
    auto r = run_purj(dir, args);
    SCOPED_TRACE(args[0] + " " + args[1]);
    EXPECT_TRUE(r.exited(1));
    // Comparing the whole output proves the message appears once: "d/.." and "d/." in one command
    // still give a single line.
    EXPECT_EQ(r.err, dot_message);
    EXPECT_FALSE(exists(dir / "f"));
    EXPECT_TRUE(exists(dir / "d"));
  }
}

TEST(PurjDots, OnlyOneTrailingSlashIsDropped) {
  // "..//" ends in an empty component, so it reaches the removal, which refuses a directory.
  TempDir dir;
  dir.make_dir("d");
  auto r = tessu::test::run(purj_in(dir, {"..//"}));
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.err, "purj: ..//: is a directory\n");
  EXPECT_TRUE(exists(dir.path()));
  // "/" is no dot either: it is refused as a directory, never walked.
  auto root = run_purj(dir, {"/"});
  EXPECT_TRUE(root.exited(1));
  EXPECT_EQ(root.err, "purj: /: is a directory\n");
}

TEST(PurjOptions, TheLaterOfForceAndInteractiveWins) {
  // -i then -f: no question, and a missing name is no error.
  {
    TempDir dir;
    dir.write_file("f", "x");
    auto r = run_purj(dir, {"-i", "-f", "f", "missing"});
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(exists(dir / "f"));
  }
  // -f then -i: the question is asked, and a no keeps the file.
  {
    TempDir dir;
    dir.write_file("f", "x");
    // Both letters share one argument, so their order inside a cluster counts too.
    auto c = purj_in(dir, {"-fi", "f"});
    c.stdin_data = "n\n";
    auto r = tessu::test::run(c);
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.err, "remove f? ");
    EXPECT_TRUE(exists(dir / "f"));
  }
}

TEST(PurjOptions, ParsingStopsAtTheFirstOperand) {
  TempDir dir;
  dir.write_file("f", "x");
  dir.write_file("-f", "x");
  auto r = run_purj(dir, {"-v", "f", "-f", "missing"});
  EXPECT_TRUE(r.exited(1));
  // With -v the removed names are printed, so "-f" here shows it was taken as a file name. As an
  // option it would have left that file in place and silenced the error for the missing name.
  EXPECT_EQ(r.out, "f\n-f\n");
  EXPECT_EQ(r.err, "purj: missing: No such file or directory\n");
  EXPECT_FALSE(exists(dir / "-f"));
}

TEST(Klipp, RemovesItsOneOperandTakenLiterally) {
  TempDir dir;
  dir.write_file("-f", "x");
  auto r = tessu::test::run(purj_in(dir, {"-f"}, "klipp"));
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  // purj given only "-f" also exits 0 silently, so the vanished file is what shows that klipp
  // reads no options.
  EXPECT_FALSE(exists(dir / "-f"));
}

TEST(Klipp, ReportsUnderItsOwnNameAndNeverRemovesDirectories) {
  TempDir dir;
  dir.make_dir("d");
  auto r = tessu::test::run(purj_in(dir, {"d"}, "klipp"));
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.err, "klipp: d: is a directory\n");
  EXPECT_TRUE(exists(dir / "d"));

  auto missing = tessu::test::run(purj_in(dir, {"missing"}, "klipp"));
  EXPECT_TRUE(missing.exited(1));
  EXPECT_EQ(missing.err, "klipp: missing: No such file or directory\n");
}

TEST(Klipp, NeverPromptsEvenForAProtectedFileOnATerminal) {
  TempDir dir;
  dir.write_file("f", "x", 0444);
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as uid 65534";
  auto c = purj_in(dir, {"f"}, "klipp");
  c.terminal = tessu::test::Terminal{};
  // Mode 0444 does not hold root back, so the command runs under another uid. Unlinking needs
  // write permission on the directory, not on the file, hence the change of owner below.
  c = purj_test::as_nobody(c);
  purj_test::give_to_nobody(dir.path());
  auto r = tessu::test::run(c);
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(exists(dir / "f"));
}

}  // namespace
