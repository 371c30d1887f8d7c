/*
 * Checks word lookup, reverse lookup by value and the exact text of the failure report. Two small
 * vocabularies drive the tests: one with adjacent synonyms, one where a word is a prefix of
 * another with a different value. Pure lookups are compared directly, while code that prints or
 * exits runs inside capture_exit, and the test then examines the status and error text it hands
 * back.
 */
#include "lib/argmatch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/error.h"
#include "tests/support/capture_exit.h"

namespace tessu {
namespace {

// The lister's --time vocabulary shape: synonyms stand next to each other.
char const *const time_args[] = {"atime", "access", "use", "ctime", "status", "birth",
                                 "creation", nullptr};
// Parallel to time_args without an entry for the terminating null; equal neighbours here make the
// synonym groups.
int const time_vals[] = {2, 2, 2, 1, 1, 3, 3};

char const *const format_args[] = {"long", "long-iso", "iso", nullptr};
int const format_vals[] = {1, 2, 3};

// Each row passes its values as a plain pointer, so the same words can be tried with null; the
// size argument then goes unused.
TEST(ArgmatchTest, Matching) {
  struct Row {
    char const *arg;
    char const *const *arglist;
    void const *vallist;
    std::ptrdiff_t expected;
  } const rows[] = {
      {"atime", time_args, time_vals, 0},
      {"access", time_args, time_vals, 1},
      {"a", time_args, time_vals, 0},        // atime and access are synonyms: first wins
      {"s", time_args, time_vals, 4},
      {"c", time_args, time_vals, -2},       // ctime and creation differ
      {"cr", time_args, time_vals, 6},
      {"", time_args, time_vals, -2},
      {"atimex", time_args, time_vals, -1},  // longer than every word
      {"mtime", time_args, time_vals, -1},
      {"long", format_args, format_vals, 0}, // exact, though also a prefix of long-iso
      {"lon", format_args, format_vals, -2},
      {"long-", format_args, format_vals, 1},
      {"a", time_args, nullptr, -2},         // without values nothing is a synonym
      {"atime", time_args, nullptr, 0},
  };
  for (auto const &row : rows)
    EXPECT_EQ(argmatch(row.arg, row.arglist, row.vallist, sizeof(int)), row.expected)
        << '"' << row.arg << '"';
}

// With length 0 every word matches as a prefix. "one" and "uno" share 7, so the first index is
// returned; in the second list "x" is only an abbreviation match, and the empty word at index 1 is
// exact.
TEST(ArgmatchTest, EmptyArgumentMatchesWhenAllValuesAgree) {
  char const *const args[] = {"one", "uno", nullptr};
  int const vals[] = {7, 7};
  EXPECT_EQ(argmatch("", args, vals, sizeof vals[0]), 0);
  char const *const with_empty[] = {"x", "", nullptr};
  int const vals2[] = {1, 2};
  EXPECT_EQ(argmatch("", with_empty, vals2, sizeof vals2[0]), 1);
}

// The value 3 stands at indexes 5 and 6, and the earlier word is returned.
TEST(ArgmatchTest, ArgumentForValue) {
  int const birth = 3, missing = 9;
  EXPECT_STREQ(argmatch_to_argument(&birth, time_args, time_vals, sizeof(int)), "birth");
  EXPECT_EQ(argmatch_to_argument(&missing, time_args, time_vals, sizeof(int)), nullptr);
}

using test::capture_exit;
using test::Exit;

TEST(XargmatchTest, FailureReportsWordsGroupedByValueThenTheHint) {
  std::string const valid =
      "Valid arguments are:\n"
      "  - 'atime', 'access', 'use'\n"
      "  - 'ctime', 'status'\n"
      "  - 'birth', 'creation'\n"
      "Try 'tave --help' for more information.\n";
  struct Row {
    char const *arg;
    std::string err;
  } const rows[] = {
      {"foo", "tave: invalid argument 'foo' for '--time'\n" + valid},
      {"c", "tave: ambiguous argument 'c' for '--time'\n" + valid},
      {"", "tave: ambiguous argument '' for '--time'\n" + valid},
  };
  for (auto const &row : rows) {
    Exit e = capture_exit([&] {
      // The name set here shows up twice in the expected text: before the error message and in the
      // hint.
      set_program_name("tave");
      xargmatch("--time", row.arg, time_args, time_vals);
    });
    EXPECT_EQ(e.status, 1) << row.arg;
    EXPECT_EQ(e.err, row.err) << row.arg;
  }
}

TEST(XargmatchTest, ValidListWithoutValuesPutsEachWordOnItsLine) {
  Exit e = capture_exit([] {
    // Size 0 is harmless because the null vallist is tested before any value is compared.
    argmatch_valid(format_args, nullptr, 0);
    std::exit(0);
  });
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.err, "Valid arguments are:\n  - 'long'\n  - 'long-iso'\n  - 'iso'\n");
}

TEST(XargmatchTest, SuccessReturnsTheValue) {
  // "stat" abbreviates only "status" at index 4, whose value is 1. The next check expects an index
  // instead, which for "use" is 2.
  EXPECT_EQ(xargmatch("--time", "stat", time_args, time_vals), 1);
  EXPECT_EQ(xargmatch_internal("--time", "use", time_args, time_vals, sizeof(int), argmatch_die),
            2);
}

TEST(XargmatchTest, ReturningExitFunctionGivesMinusOne) {
  // Static so that the lambda below can count without capturing; one with captures would not
  // convert to argmatch_exit_fn.
  static int calls;
  calls = 0;
  Exit e = capture_exit([] {
    set_program_name("tave");
    std::ptrdiff_t r = xargmatch_internal("--time", "zzz", time_args, time_vals, sizeof(int),
                                          [] { calls++; });
    // Folds both conditions into the exit status, 0 for success and 3 otherwise, for the check
    // after the capture.
    std::exit(r == -1 && calls == 1 ? 0 : 3);
  });
  EXPECT_EQ(e.status, 0);
  // rfind with position 0 matches only at the start, so the word list that follows is not
  // compared.
  EXPECT_EQ(e.err.rfind("tave: invalid argument 'zzz' for '--time'\nValid arguments are:\n", 0),
            0u)
      << e.err;
}

}  // namespace
}  // namespace tessu
