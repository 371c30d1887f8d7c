// The lister's run as a whole: which operands are listed how, headers, the order of a
// recursive walk, loop refusal, and the exit status after failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tests/tave/tave_run.h"

namespace {

using tave_test::Call;
using tave_test::run_tave;
using tessu::test::TempDir;

// The rows share one fixture tree, and each pairs arguments with the exact output. A lone
// directory operand shows its contents without a header, several operands put a "name:" header
// over each directory listed, and file operands come out first whatever their position. So "src
// notes.txt" gives notes.txt, a blank line, then "src:" with x and y. With -d, directories are
// plain names, sorted among the files.
TEST(RunFlow, OperandsAndHeaders) {
  TempDir t;
  t.make_dir("src");
  t.write_file("src/x", "");
  t.write_file("src/y", "");
  t.make_dir("empty");
  t.write_file("notes.txt", "hi");
  struct Row {
    std::vector<std::string> args;
    std::string out;
  } rows[] = {
      {{}, "empty\nnotes.txt\nsrc\n"},
      {{"-d"}, ".\n"},
      {{"src"}, "x\ny\n"},
      {{"src", "empty"}, "empty:\n\nsrc:\nx\ny\n"},
      {{"src", "src"}, "src:\nx\ny\n\nsrc:\nx\ny\n"},
      {{"src", "notes.txt"}, "notes.txt\n\nsrc:\nx\ny\n"},
      {{"-d", "src", "notes.txt"}, "notes.txt\nsrc\n"},
      {{"notes.txt"}, "notes.txt\n"},
  };
  for (auto const &row : rows) {
    auto r = run_tave({row.args, t.path()});
    // The rows run through the same expectations, so the arguments are printed to tell which row
    // failed.
    std::string label = ::testing::PrintToString(row.args);
    EXPECT_EQ(r.out, row.out) << label;
    EXPECT_EQ(r.err, "") << label;
    EXPECT_TRUE(r.exited(0)) << label;
  }
}

// The header over src stays although it is the one operand that could be listed: two operands were
// given, and the failed one still counts.
TEST(RunFlow, MissingOperandIsSeriousAndOthersStillListed) {
  TempDir t;
  t.make_dir("src");
  t.write_file("src/x", "");
  auto r = run_tave({{"nope", "src"}, t.path()});
  EXPECT_EQ(r.out, "src:\nx\n");
  EXPECT_EQ(r.err, "tave: cannot access 'nope': No such file or directory\n");
  EXPECT_TRUE(r.exited(2));
}

// Each directory is finished, with all below it, before its next sibling starts: a/b/c comes ahead
// of a/d, and z follows the whole of a. An empty directory still gets its header.
TEST(RunFlow, RecursionIsDepthFirstInSortedOrder) {
  TempDir t;
  t.make_dir("a");
  t.make_dir("a/b");
  t.make_dir("a/b/c");
  t.make_dir("a/d");
  t.write_file("a/b/f", "");
  t.make_dir("z");
  auto r = run_tave({{"-R", "a", "z"}, t.path()});
  EXPECT_EQ(r.out,
            "a:\nb\nd\n\na/b:\nc\nf\n\na/b/c:\n\na/d:\n\nz:\n");
  EXPECT_TRUE(r.exited(0)) << r.err;

  // From ".", subdirectories are named ./sub, ./sub/deeper, and "." gets a header too.
  r = run_tave({{"-R"}, t.path() + "/a"});
  EXPECT_EQ(r.out, ".:\nb\nd\n\n./b:\nc\nf\n\n./b/c:\n\n./d:\n");
}

// With -a the entries "." and ".." are printed as names, but descending into them would list a
// again or climb out of it, so a/s is the one subdirectory that gets a header.
TEST(RunFlow, RecursionNeverEntersDotEntries) {
  TempDir t;
  t.make_dir("a");
  t.make_dir("a/s");
  auto r = run_tave({{"-R", "-a", "a"}, t.path()});
  EXPECT_EQ(r.out, "a:\n.\n..\ns\n\na/s:\n.\n..\n");
  EXPECT_TRUE(r.exited(0));
}

TEST(RunFlow, DirectoryLoopIsRefusedAndTheRestListed) {
  TempDir t;
  t.make_dir("src");
  t.make_dir("src/sub");
  // Under -L this link resolves to src itself, which is still being walked when the link is
  // reached. Its name stays in the listing of src, but no "src/self:" header is printed.
  t.make_symlink("src/self", ".");
  t.write_file("src/z", "");
  auto r = run_tave({{"-R", "-L", "src"}, t.path()});
  EXPECT_EQ(r.out, "src:\nself\nsub\nz\n\nsrc/sub:\n");
  EXPECT_EQ(r.err, "tave: src/self: not listing already-listed directory\n");
  EXPECT_TRUE(r.exited(2));
}

// Under -L, top/b is the same directory as top/a, but it is not one of its own ancestors, so
// following it cannot loop. Having listed a directory earlier in the walk is therefore no reason
// to refuse it.
TEST(RunFlow, LinkToSiblingIsListedAgainNotRefused) {
  TempDir t;
  t.make_dir("top");
  t.make_dir("top/a");
  t.write_file("top/a/f", "");
  t.make_symlink("top/b", "a");
  auto r = run_tave({{"-R", "-L", "top"}, t.path()});
  EXPECT_EQ(r.out, "top:\na\nb\n\ntop/a:\nf\n\ntop/b:\nf\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.exited(0));
}

TEST(RunFlow, UnreadableSubdirectoryIsAMinorProblem) {
  TempDir t;
  t.make_dir("top");
  t.make_dir("top/locked", 0700);
  t.make_dir("top/open");
  std::string prog = tessu::test::copy_for_nobody(tessu::test::program_path("tave"));
  // top is handed to uid 65534 while top/locked keeps its creator and mode 0700, so the
  // unprivileged run can read the first and not the second. Giving ownership away needs privilege,
  // and without it the test stops here.
  ASSERT_EQ(chown((t / "top").c_str(), 65534, 65534), 0);
  tessu::test::Command run;
  run.program = prog;
  run.argv0 = "tave";
  run.args = {"-R", "top"};
  run.cwd = t.path();
  run.as_nobody = true;
  auto r = tessu::test::run(run);
  EXPECT_EQ(r.out, "top:\nlocked\nopen\n\ntop/open:\n");
  EXPECT_EQ(r.err, "tave: cannot open directory 'top/locked': Permission denied\n");
  EXPECT_TRUE(r.exited(1));

  // The same directory named on the command line is a serious failure.
  run.args = {"top/locked"};
  r = tessu::test::run(run);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tave: cannot open directory 'top/locked': Permission denied\n");
  EXPECT_TRUE(r.exited(2));
}

// The lister binds the "tessu" domain to the configured locale folder and looks up its
// diagnostics, help and (in the time category) time formats there. tave_catalog redirects
// only a binding to that folder, so a wrong domain or folder shows the English texts.
TEST(RunFlow, TextsComeFromTheMessageCatalogue) {
  TempDir t;
  std::string locpath = tessu::test::make_locale("de_DE", "UTF-8", "de_DE.UTF-8");
  if (locpath.empty()) GTEST_SKIP() << "localedef cannot build de_DE.UTF-8";
  // Parents come before children. The folder is plain "de" because gettext falls back from
  // de_DE.UTF-8 to the bare language. LC_TIME needs its own folder since a catalogue is looked up
  // per category.
  for (char const *d : {"cat", "cat/de", "cat/de/LC_MESSAGES", "cat/de/LC_TIME"}) t.make_dir(d);
  t.write_file("messages.po",
               "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
               "msgid \"cannot access %s\"\nmsgstr \"kein Zugriff auf %s\"\n\n"
               "msgid \"invalid line width\"\nmsgstr \"falsche Zeilenbreite\"\n\n"
               "msgid \"Usage: %s [OPTION]... [FILE]...\\n\"\n"
               "msgstr \"Aufruf: %s [OPTION]... [DATEI]...\\n\"\n");
  // The msgid must match the looked-up format byte for byte, including its two spaces. The
  // translation turns the time of "old" into <2001-02-03>, a shape no English format here would
  // give.
  t.write_file("time.po",
               "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
               "msgid \"%b %e  %Y\"\nmsgstr \"<%Y-%m-%d>\"\n");
  if (tessu::test::shell("msgfmt -o '" + (t / "cat/de/LC_MESSAGES/tessu.mo") + "' '" +
                         (t / "messages.po") + "' && msgfmt -o '" +
                         (t / "cat/de/LC_TIME/tessu.mo") + "' '" + (t / "time.po") + "'") != 0)
    GTEST_SKIP() << "msgfmt is not available";
  t.write_file("old", "");
  // A time this far back selects the format that carries the year, which is the one translated
  // above.
  ASSERT_EQ(tessu::test::shell("touch -d '2001-02-03 04:05:06' '" + (t / "old") + "'"), 0);

  tessu::test::Command c;
  c.program = tessu::test::program_path("tave_catalog");
  c.argv0 = "tave";
  c.cwd = t.path();
  c.env = {{"LC_ALL", "de_DE.UTF-8"}, {"LOCPATH", locpath}, {"TAVE_TEST_LOCALEDIR", t / "cat"}};
  c.args = {"nope"};
  auto r = tessu::test::run(c);
  // Searching backwards from position 0 matches only at the start, so this is a prefix test. The
  // tail is the system's own error text, whose language depends on the catalogues installed.
  EXPECT_EQ(r.err.rfind("tave: kein Zugriff auf 'nope': ", 0), 0u) << r.err;
  EXPECT_TRUE(r.exited(2));
  c.args = {"-w", "x"};
  r = tessu::test::run(c);
  EXPECT_EQ(r.err.rfind("tave: falsche Zeilenbreite: ", 0), 0u) << r.err;
  EXPECT_TRUE(r.exited(2));
  c.args = {"--help"};
  EXPECT_EQ(tessu::test::run(c).out.rfind("Aufruf: tave [OPTION]... [DATEI]...\n", 0), 0u);
  c.args = {"-l", "old"};
  r = tessu::test::run(c);
  EXPECT_NE(r.out.find(" <2001-02-03> old\n"), std::string::npos) << r.out;

  // The same run without the catalogue speaks English.
  c.env.erase("TAVE_TEST_LOCALEDIR");
  c.args = {"nope"};
  EXPECT_EQ(tessu::test::run(c).err.rfind("tave: cannot access 'nope': ", 0), 0u);
}

TEST(RunFlow, WriteErrorIsReportedOnceWithStatus2) {
  TempDir t;
  // The names file0 to file49 come to 340 bytes of output.
  for (int i = 0; i < 50; i++) t.write_file("file" + std::to_string(i), "");
  tessu::test::Command run;
  run.program = tessu::test::program_path("tave");
  run.argv0 = "tave";
  run.cwd = t.path();
  // Every write to /dev/full fails with ENOSPC, so the run gets through the directory and loses
  // its output.
  run.stdout_file = "/dev/full";
  auto r = tessu::test::run(run);
  EXPECT_TRUE(r.exited(2));
  EXPECT_EQ(r.err, "tave: write error: No space left on device\n");

  // A diagnostic on the way flushes the listing first; the lost output is still reported
  // once, at the end, and a failed operand's own status does not hide it.
  run.args = {"nope", "."};
  r = tessu::test::run(run);
  EXPECT_TRUE(r.exited(2));
  EXPECT_EQ(r.err,
            "tave: cannot access 'nope': No such file or directory\n"
            "tave: write error: No space left on device\n");

  // The command object is reused, so the operands and the /dev/full redirection are cleared first.
  // With standard output closed, the write fails with EBADF instead of ENOSPC, and the message
  // must follow that cause.
  run.args = {};
  run.stdout_file.reset();
  run.stdout_closed = true;
  r = tessu::test::run(run);
  EXPECT_TRUE(r.exited(2));
  EXPECT_EQ(r.err, "tave: write error: Bad file descriptor\n");
}

}  // namespace
