// The testkit drives real processes; these checks pin down what the tool tests rely on.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace tessu::test {
namespace {

Command sh(const std::string &script) { return Command{.program = "/bin/sh", .args = {"-c", script}}; }

TEST(Testkit, CapturesStreamsStatusAndInput) {
  // `cat` ends at end of file, so this also shows that run() closes the input once the data is
  // through.
  Command r = sh("cat; echo oops >&2; exit 3");
  r.stdin_data = "hello\n";
  Result res = run(r);
  EXPECT_EQ(res.out, "hello\n");
  EXPECT_EQ(res.err, "oops\n");
  EXPECT_TRUE(res.exited(3));
}

TEST(Testkit, CleanEnvironmentWithOverrides) {
  // `${COLUMNS-unset}` prints `unset` for a missing variable but nothing for an empty one, which
  // tells the two runs apart.
  Command r = sh("printf '%s|%s|%s' \"$LC_ALL\" \"$TZ\" \"${COLUMNS-unset}\"");
  EXPECT_EQ(run(r).out, "C|UTC0|unset");
  r.env["COLUMNS"] = "";
  r.unset = {"LC_ALL"};
  EXPECT_EQ(run(r).out, "|UTC0|");
}

TEST(Testkit, ReportsTerminatingSignal) {
  Result res = run(sh("kill -TERM $$"));
  EXPECT_EQ(res.signal, SIGTERM);
  EXPECT_FALSE(res.exited(0));
}

TEST(Testkit, TerminalHasSizeAndForegroundGroup) {
  Command r = sh("stty size; test -t 0 && test -t 1 && echo tty; test -t 2 || echo err-pipe");
  r.terminal = Terminal{.rows = 30, .cols = 123};
  Result res = run(r);
  // Bare newlines are expected because the terminal is set up without output rewriting.
  EXPECT_EQ(res.out, "30 123\ntty\nerr-pipe\n");
  EXPECT_EQ(res.err, "");
  r = sh("echo err-pipe >&2");
  r.terminal = Terminal{};
  EXPECT_EQ(run(r).err, "err-pipe\n");
}

TEST(Testkit, InteractiveStopContinueAndAnswer) {
  Command r = sh("echo ready; read answer; echo got-$answer");
  r.terminal = Terminal{};
  Session s(r);
  // Waiting for the first output makes sure the shell is running before the stop signal goes out.
  ASSERT_TRUE(s.wait_for("ready\n"));
  s.signal(SIGTSTP);
  EXPECT_EQ(s.wait_stopped(), SIGTSTP);
  s.resume();
  s.write("yes\n");
  ASSERT_TRUE(s.wait_for("got-yes"));
  Result res = s.finish();
  EXPECT_TRUE(res.exited(0)) << res.status << " " << res.signal << " " << res.out << res.err;
}

TEST(Testkit, RunsAsNobody) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  Command r = sh("id -u");
  r.as_nobody = true;
  EXPECT_EQ(run(r).out, "65534\n");
}

TEST(Testkit, RemovesTreesDeeperThanPathMax) {
  TempDir t;
  std::string top = t.make_dir("deep");
  ASSERT_EQ(chdir(top.c_str()), 0);
  // 3000 levels of `d/` make a path of about 6000 bytes, beyond the 4096 of PATH_MAX on Linux, so
  // the tree is built with relative calls.
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(mkdir("d", 0700), 0);
    ASSERT_EQ(chdir("d"), 0);
  }
  // Leaves the tree so that the working folder is not one being removed.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_TRUE(remove_tree(top));
  struct stat st;
  EXPECT_NE(lstat(top.c_str(), &st), 0);
}

}  // namespace
}  // namespace tessu::test
