// The counter's command line: defaults, column widths, the report and total lines, the
// names list, and every diagnostic with its status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

using tessu::test::program_path;
using tessu::test::Result;
using tessu::test::Command;
using tessu::test::TempDir;

Result tallo(std::vector<std::string> args, std::string cwd = "",
             std::optional<std::string> input = std::nullopt) {
  Command r;
  r.program = program_path("tallo");
  r.argv0 = "tallo";
  r.args = std::move(args);
  r.cwd = std::move(cwd);
  r.stdin_data = std::move(input);
  return tessu::test::run(r);
}

TEST(TalloDriver, DefaultCountsFromAPipeUseWidthSevenAndNoName) {
  Result r = tallo({}, "", "one two\nthree\n");
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.out, "      2       3      14\n");
  EXPECT_EQ(r.err, "");
  // "-" differs only in the name column.
  r = tallo({"-"}, "", "one two\nthree\n");
  EXPECT_EQ(r.out, "      2       3      14 -\n");
  // One input and one count: nothing is examined, the width stays 1.
  r = tallo({"-w"}, "", std::string(20, 'x') + " y\n");
  EXPECT_EQ(r.out, "2\n");
}

TEST(TalloDriver, ColumnWidthComesFromTheSummedSizes) {
  TempDir d;
  d.write_file("a", std::string(599, 'x') + "\n");
  d.write_file("b", std::string(499, 'y') + "\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  Case const cases[] = {
      // One input and one count: nothing is examined, width 1.
      {{"-l", "a"}, "1 a\n"},
      // 600 + 500 = 1100: four digits, the total line too.
      {{"a", "b"}, "   1    1  600 a\n   1    1  500 b\n   2    2 1100 total\n"},
      // Options in any order: columns in the fixed order.
      {{"-cl", "a"}, "  1 600 a\n"},
      {{"-L", "-w", "-l", "a"}, "  1   1 599 a\n"},
      // A missing input adds nothing to the width.
      {{"-c", "a", "missing"}, "600 a\n600 total\n"},
  };
  for (Case const &c : cases) {
    Result r = tallo(c.args, d.path());
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
  }
}

TEST(TalloDriver, SingleNonRegularInputAmongSeveralForcesWidthSeven) {
  TempDir d;
  d.write_file("a", "abc\n");
  Result r = tallo({"-c", "a", "-"}, d.path(), "xy");
  EXPECT_EQ(r.out, "      4 a\n      2 -\n      6 total\n");
}

TEST(TalloDriver, FailingInputsAreReportedInOrderAndStillGetATotal) {
  TempDir d;
  d.write_file("a", "abc\n");
  Result r = tallo({"a", "gone", "a"}, d.path());
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.out, "1 1 4 a\n1 1 4 a\n2 2 8 total\n");
  EXPECT_EQ(r.err, "tallo: gone: No such file or directory\n");

  r = tallo({"x", "y"}, d.path());
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.out, "0 0 0 total\n");
  EXPECT_EQ(r.err,
            "tallo: x: No such file or directory\ntallo: y: No such file or directory\n");

  // A colon in a name would blur where the name ends: such names are quoted.
  r = tallo({"-l", "a:b"}, d.path());
  EXPECT_EQ(r.err, "tallo: 'a:b': No such file or directory\n");
}

TEST(TalloDriver, FileThatVanishesAfterItsExaminationStillWidensTheColumns) {
  TempDir d;
  d.write_file("a", "abc\n");
  d.write_file("gone", std::string(12345, 'x'));
  Command run;
  run.program = program_path("tallo_faulty");
  run.argv0 = "tallo";
  run.args = {"a", "gone"};
  run.cwd = d.path();
  run.env["TALLO_TEST_VANISH"] = "gone";
  Result r = tessu::test::run(run);
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.err, "tallo: gone: No such file or directory\n");
  EXPECT_EQ(r.out, "    1     1     4 a\n    1     1     4 total\n");  // 4 + 12345: five digits
}

TEST(TalloDriver, EmptyOperandIsSkippedWithADiagnostic) {
  TempDir d;
  d.write_file("a", "abc\n");
  Result r = tallo({"", "a"}, d.path());
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.err, "tallo: invalid zero-length file name\n");
  EXPECT_EQ(r.out, "1 1 4 a\n1 1 4 total\n");
}

TEST(TalloDriver, NamesWithANewlineAreQuotedInTheReportLine) {
  TempDir d;
  d.write_file("a\nb", "x\n");
  d.write_file("c d", "x\n");
  Result r = tallo({"-l", "a\nb"}, d.path());
  EXPECT_EQ(r.out, "1 'a'$'\\n''b'\n");
  r = tallo({"-l", "c d"}, d.path());
  EXPECT_EQ(r.out, "1 c d\n");
}

TEST(TalloDriver, StandardInputTwiceIsNotRewound) {
  Result r = tallo({"-", "-"}, "", "a b\n");
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.out, "      1       2       4 -\n      0       0       0 -\n      1       2       4 total\n");
}

TEST(TalloDriver, NamesFileReadWholeAlignsAndReportsEmptyNames) {
  TempDir d;
  d.write_file("a", "one\n");
  d.write_file("b", "two words\n");
  d.write_file("list", std::string("a\0\0b", 4));  // last name without its NUL
  Result r = tallo({"--files0-from=list"}, d.path());
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.out, " 1  1  4 a\n 1  2 10 b\n 2  3 14 total\n");
  EXPECT_EQ(r.err, "tallo: list:2: invalid zero-length file name\n");

  // Standard input that is the regular list file is read whole as well.
  Command from_stdin;
  from_stdin.program = program_path("tallo");
  from_stdin.argv0 = "tallo";
  from_stdin.args = {"--files0-from=-"};
  from_stdin.cwd = d.path();
  from_stdin.stdin_file = d / "list";
  r = tessu::test::run(from_stdin);
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.out, " 1  1  4 a\n 1  2 10 b\n 2  3 14 total\n");
  EXPECT_EQ(r.err, "tallo: -:2: invalid zero-length file name\n");

  // The same names from a pipe are streamed: widths are not known, every field is 1 wide.
  r = tallo({"--files0-from=-"}, d.path(), std::string("a\0b\0", 4));
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.out, "1 1 4 a\n1 2 10 b\n2 3 14 total\n");
  // Sizes taken from the file status are each streamed input's own.
  r = tallo({"-c", "--files0-from=-"}, d.path(), std::string("a\0b\0", 4));
  EXPECT_EQ(r.out, "4 a\n10 b\n14 total\n");
}

TEST(TalloDriver, NamesFileUpToTenMebibytesIsReadWholeLargerIsStreamed) {
  TempDir d;
  d.write_file("a", std::string(99, 'x') + "\n");
  // Two real names, then one name that pads the list to the size wanted.
  for (size_t size : {size_t{10485760}, size_t{10485761}}) {
    std::string list = std::string("a\0a\0", 4);
    list += std::string(size - list.size(), 'n');
    d.write_file("list", list);
    Result r = tallo({"--files0-from=list"}, d.path());
    EXPECT_TRUE(r.exited(1)) << size;
    std::string lines = r.out.substr(0, r.out.find("total"));
    std::string const want = size == 10485760  // known in advance: aligned on 200's digits
                                 ? "  1   1 100 a\n  1   1 100 a\n  2   2 200 "
                                 : "1 1 100 a\n1 1 100 a\n2 2 200 ";
    EXPECT_EQ(lines, want) << size;
    EXPECT_NE(r.err.find("File name too long"), std::string::npos) << size;
  }
}

TEST(TalloDriver, NamesFromStandardInputMayNotNameStandardInput) {
  TempDir d;
  d.write_file("a", "one\n");
  Result r = tallo({"--files0-from=-"}, d.path(), std::string("-\0a\0", 4));
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.err, "tallo: when reading file names from stdin, no file name of '-' allowed\n");
  EXPECT_EQ(r.out, "1 1 4 a\n1 1 4 total\n");
}

TEST(TalloDriver, NamesFileDiagnostics) {
  TempDir d;
  d.write_file("a", "one\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  Case const cases[] = {
      {{"--files0-from=a", "a"},
       "tallo: extra operand 'a'\nfile operands cannot be combined with --files0-from\n"
       "Try 'tallo --help' for more information.\n"},
      {{"--files0-from=nope"},
       "tallo: cannot open 'nope' for reading: No such file or directory\n"},
      // A regular file of known small size is read whole; a failing read is fatal.
      {{"--files0-from=/proc/self/mem"}, "tallo: cannot read file names from '/proc/self/mem'\n"},
      // A directory is not regular, so it is streamed; its read error ends the loop.
      {{"--files0-from=."}, "tallo: .: read error: Is a directory\n"},
  };
  for (Case const &c : cases) {
    Result r = tallo(c.args, d.path());
    EXPECT_TRUE(r.exited(1)) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(TalloDriver, OptionErrorsHelpAndVersion) {
  Result r = tallo({"-x"});
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.err, "tallo: invalid option -- 'x'\nTry 'tallo --help' for more information.\n");
  r = tallo({"--files0-from"});
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.err,
            "tallo: option '--files0-from' requires an argument\n"
            "Try 'tallo --help' for more information.\n");

  r = tallo({"--help"});
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.out.rfind("Usage: tallo [OPTION]... [FILE]...\n  or:  tallo [OPTION]... --files0-from=F\n", 0), 0u);
  // Every option, in the order of the counts' columns, then the footer.
  size_t at = 0;
  for (char const *line : {"\n  -c, --bytes", "\n  -m, --chars", "\n  -l, --lines",
                           "\n  -w, --words", "\n  -L, --max-line-length",
                           "\n      --files0-from=F", "\n      --help", "\n      --version",
                           "\nFull documentation at: <"}) {
    size_t found = r.out.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << " missing or out of order";
    if (found != std::string::npos) at = found;
  }

  r = tallo({"--vers"});  // a unique prefix
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.out.rfind("tallo (Ovra tessu) ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nWritten by "), std::string::npos);
}

TEST(TalloDriver, PosixlyCorrectStopsOptionsAtTheFirstOperand) {
  TempDir d;
  d.write_file("a", "one\n");
  Command run;
  run.program = program_path("tallo");
  run.argv0 = "tallo";
  run.args = {"a", "-l"};
  run.cwd = d.path();
  Result r = tessu::test::run(run);
  EXPECT_EQ(r.out, "1 a\n");  // -l after the operand still counts as an option
  run.env["POSIXLY_CORRECT"] = "1";
  r = tessu::test::run(run);
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.out, "1 1 4 a\n1 1 4 total\n");
  EXPECT_EQ(r.err, "tallo: -l: No such file or directory\n");
}

TEST(TalloDriver, DiagnosticPrefixIsArgvZeroAsInvoked) {
  Command run;
  run.program = program_path("tallo");
  run.argv0 = "/some/where/tallo";
  run.args = {"nope"};
  Result r = tessu::test::run(run);
  EXPECT_EQ(r.err, "/some/where/tallo: nope: No such file or directory\n");
}

TEST(TalloDriver, WriteErrorOnStandardOutputFails) {
  Command run;
  run.program = program_path("tallo");
  run.argv0 = "tallo";
  run.stdin_data = "abc\n";
  run.stdout_file = "/dev/full";
  Result r = tessu::test::run(run);
  EXPECT_TRUE(r.exited(1));
  // Line buffering met the error already, so the close has no error number of its own.
  EXPECT_EQ(r.err, "tallo: write error\n");
}

TEST(TalloDriver, FailingCloseOfAnInputKeepsItsLineAndFails) {
  TempDir d;
  d.write_file("a", "abc\n");
  d.write_file("b", "d e\n");
  Command run;
  run.program = program_path("tallo_faulty");
  run.argv0 = "tallo";
  run.args = {"a", "b"};
  run.cwd = d.path();
  run.env["TALLO_TEST_CLOSE_EIO"] = "1";
  Result r = tessu::test::run(run);
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.out, "1 1 4 a\n1 2 4 b\n2 3 8 total\n");
  EXPECT_EQ(r.err, "tallo: a: Input/output error\ntallo: b: Input/output error\n");
}

TEST(TalloDriver, StreamedNameOutgrowingMemoryEndsWithMemoryExhausted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
#endif
  // One endless name (no NUL) through a pipe, with the address space capped at 256 MiB.
  Command run;
  run.program = "/usr/bin/python3";
  run.args = {"-c",
              "import os, resource, sys\n"
              "r, w = os.pipe()\n"
              "if os.fork() == 0:\n"
              "    os.close(r)\n"
              "    chunk = b'x' * (1 << 20)\n"
              "    try:\n"
              "        while True: os.write(w, chunk)\n"
              "    except OSError: pass\n"
              "    os._exit(0)\n"
              "os.close(w)\n"
              "os.dup2(r, 0)\n"
              "resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))\n"
              "os.execv(sys.argv[1], ['tallo', '--files0-from=-'])\n",
              program_path("tallo")};
  Result r = tessu::test::run(run);
  EXPECT_TRUE(r.exited(1)) << r.status << " " << r.signal;
  EXPECT_EQ(r.err, "tallo: memory exhausted\n");
  EXPECT_EQ(r.out, "");
}

TEST(TalloDriver, ClosedStandardInputIsAReadError) {
  Command run;
  run.program = program_path("tallo");
  run.argv0 = "tallo";
  run.stdin_closed = true;
  Result r = tessu::test::run(run);
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.out, "0 0 0\n");  // its status query failed too: no minimum width
  // The read fails, and so does closing descriptor 0 at the end.
  EXPECT_EQ(r.err, "tallo: 'standard input': Bad file descriptor\ntallo: -: Bad file descriptor\n");
}

}  // namespace
