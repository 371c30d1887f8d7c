/*
 * Runs the printing functions in death-test children, since they write to the process's standard
 * error and may exit, and matches the exit status together with the complete text. The functions
 * share global state: the program name, the prefix hook, the one-per-line flag and the message
 * count. The fixture resets the first three before each test, and what a child changes is gone
 * when it ends. The program-name adjustments are checked in the test process itself by reading the
 * globals back.
 */
#include "lib/error.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

namespace tessu {
namespace {

// Death-test regexes match the child's whole standard error.
std::string line(std::string const &text) { return "^" + text + "\n$"; }

class ErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_program_name("prog");
    error_print_progname = nullptr;
    error_one_per_line = 0;
  }
};

TEST_F(ErrorTest, StatusZeroPrintsAndReturns) {
  // Status 7 needs two things: error returned, and it raised the count by exactly one.
  EXPECT_EXIT(
      {
        unsigned const before = error_message_count;
        error(0, 0, "x %d", 5);
        exit(error_message_count == before + 1 ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), line("prog: x 5"));
}

TEST_F(ErrorTest, NonzeroStatusExitsWithSystemText) {
  EXPECT_EXIT(error(2, ENOENT, "cannot open %s", "f"), ::testing::ExitedWithCode(2),
              line(std::string("prog: cannot open f: ") + strerror(ENOENT)));
}

TEST_F(ErrorTest, StandardOutputIsFlushedFirst) {
  // Output to a regular file is fully buffered, so the 13 bytes stay in memory until error flushes
  // them. Reading the file through a second stream finds them only if that flush took place.
  // Status 3 marks a failed setup.
  EXPECT_EXIT(
      {
        FILE *out = freopen("/dev/null", "w", stdout);
        char path[] = "/tmp/error_test_XXXXXX";
        int fd = mkstemp(path);
        if (!out || fd < 0 || !freopen(path, "w", stdout)) exit(3);
        fputs("normal output", stdout);
        error(0, 0, "diagnostic");
        FILE *in = fopen(path, "r");
        char buf[64] = "";
        size_t n = in ? fread(buf, 1, sizeof buf - 1, in) : 0;
        unlink(path);
        exit(n == 13 && strcmp(buf, "normal output") == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), line("prog: diagnostic"));
}

void custom_prefix() { fputs("[hook] ", stderr); }

TEST_F(ErrorTest, ProgramNameHookReplacesPrefix) {
  // The hook replaces the separator as well as the name, so the message, or "f.c:3: ", follows
  // directly after the hook's own text.
  EXPECT_EXIT(
      {
        error_print_progname = custom_prefix;
        error(0, 0, "m");
        error_at_line(0, 0, "f.c", 3, "n");
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^\\[hook\\] m\n\\[hook\\] f.c:3: n\n$");
}

TEST_F(ErrorTest, ErrorAtLineFormats) {
  // The first two calls have status 0 and return; the third ends the child with 3. A null file
  // name drops the line number too, leaving "prog: ".
  EXPECT_EXIT(
      {
        error_at_line(0, 0, "f.c", 12, "bad %s", "thing");
        error_at_line(0, 0, nullptr, 0, "no file");
        error_at_line(3, EACCES, "g.c", 1, "denied");
      },
      ::testing::ExitedWithCode(3),
      std::string("^prog:f.c:12: bad thing\nprog: no file\nprog:g.c:1: denied: ") +
          strerror(EACCES) + "\n$");
}

TEST_F(ErrorTest, OnePerLineSuppressesRepeats) {
  EXPECT_EXIT(
      {
        error_one_per_line = 1;
        char same_text[] = "f.c";
        error_at_line(0, 0, nullptr, 0, "start");
        error_at_line(0, 0, "f.c", 1, "first");
        error_at_line(0, 0, same_text, 1, "repeat by text");
        error_at_line(0, 0, "f.c", 2, "other line");
        error_at_line(0, 0, nullptr, 2, "no file");
        error_at_line(0, 0, nullptr, 2, "no file again");
        exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^prog: start\nprog:f.c:1: first\nprog:f.c:2: other line\nprog: no file\n$");
}

TEST(SetProgramNameTest, Adjustments) {
  struct Row {
    char const *argv0;
    char const *name;
  };
  // The prefix is dropped only when the seven characters "/.libs/" stand right before the last
  // component. In ".libs/lt-tave" just six characters come before it, so the name stays whole.
  // Other names keep their folders.
  Row const rows[] = {
      {"/usr/bin/tave", "/usr/bin/tave"},
      {"./tave", "./tave"},
      {"/build/src/.libs/lt-tave", "tave"},
      {"/build/src/.libs/tave", "tave"},
      {".libs/lt-tave", ".libs/lt-tave"},  // no slash before ".libs"
      {"tallo", "tallo"},
  };
  for (Row const &r : rows) {
    // program_name points into the argument and is no copy, so the string must outlive its use;
    // these literals do.
    set_program_name(r.argv0);
    EXPECT_STREQ(program_name, r.name) << r.argv0;
#ifdef __GLIBC__
    EXPECT_STREQ(program_invocation_name, r.name) << r.argv0;
#endif
  }
#ifdef __GLIBC__
  // The short invocation name is assigned only when an "lt-" prefix is removed, hence a separate
  // check with such a name.
  set_program_name("/x/.libs/lt-tallo");
  EXPECT_STREQ(program_invocation_short_name, "tallo");
#endif
}

TEST(SetProgramNameDeathTest, NullArgv0Aborts) {
  EXPECT_EXIT(set_program_name(nullptr), ::testing::KilledBySignal(SIGABRT),
              "^A NULL argv\\[0\\] was passed through an exec system call.\n$");
}

}  // namespace
}  // namespace tessu
