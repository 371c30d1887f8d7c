/*
 * Runs the parsers over sample inputs and checks the result code, the stored value and the text
 * left unread, then checks the fatal wrappers by exit status and message. The parser tests call
 * the functions directly, with a preset value that shows whether a rejected input left the output
 * alone. Calls that end the process run inside capture_exit, or inside EXPECT_DEATH for the abort.
 * The program name set within capture_exit gives the "tave: " prefix of the expected messages. The
 * expected numbers assume 64-bit integers.
 */
#include "lib/xstrtol.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "lib/error.h"
#include "tests/support/capture_exit.h"

namespace tessu {
namespace {

// The table spells this limit as 18446744073709551615, and the input one higher must overflow to
// it.
constexpr std::uintmax_t kMax = std::numeric_limits<std::uintmax_t>::max();

// Neighbouring rows differ in one detail, such as the '0' in the list or the last character, so a
// failure points at one rule. The two rows with twenty nines and a suffix show that an overflow in
// the digits survives the suffix step, alone or joined with a suffix error.
TEST(XstrtoumaxTest, Table) {
  struct Row {
    char const *input;
    int base;
    char const *valid;  // null: no suffix handling
    strtol_error code;
    std::uintmax_t value;  // checked unless code is LONGINT_INVALID
    char const *rest;      // text left after the parse; checked unless code is LONGINT_INVALID
  } const rows[] = {
      {"10K", 10, "KMG", LONGINT_OK, 10240, ""},
      {"10KB", 10, "KMG0", LONGINT_OK, 10000, ""},
      {"10KD", 10, "KMG0", LONGINT_OK, 10000, ""},
      {"10KiB", 10, "KMG0", LONGINT_OK, 10240, ""},
      {"10KiX", 10, "KMG0", LONGINT_INVALID_SUFFIX_CHAR, 10240, "iX"},  // only K is taken
      {"10KB", 10, "KMG", LONGINT_INVALID_SUFFIX_CHAR, 10240, "B"},  // no '0': one suffix only
      {"K", 10, "KMG", LONGINT_OK, 1024, ""},
      {"MB", 10, "KMG0", LONGINT_OK, 1000000, ""},
      {"2b", 10, "b", LONGINT_OK, 1024, ""},
      {"2B", 10, "B", LONGINT_OK, 2048, ""},
      {"3w", 10, "w", LONGINT_OK, 6, ""},
      {"4c", 10, "c", LONGINT_OK, 4, ""},
      {"1Y", 10, "Y", LONGINT_OVERFLOW, kMax, ""},
      {"15E", 10, "E", LONGINT_OK, 15ull << 60, ""},
      {"16E", 10, "E", LONGINT_OVERFLOW, kMax, ""},
      {"5e", 10, "e", LONGINT_INVALID_SUFFIX_CHAR, 5, "e"},  // listed but not a unit
      {"5x", 10, nullptr, LONGINT_OK, 5, "x"},
      {"5x", 10, "", LONGINT_INVALID_SUFFIX_CHAR, 5, "x"},
      {"5", 10, "", LONGINT_OK, 5, ""},
      {" 7", 10, nullptr, LONGINT_OK, 7, ""},
      {"0x1f", 0, nullptr, LONGINT_OK, 31, ""},
      {"017", 0, nullptr, LONGINT_OK, 15, ""},
      {"zz", 36, nullptr, LONGINT_OK, 35 * 36 + 35, ""},
      {"18446744073709551615", 10, "", LONGINT_OK, kMax, ""},
      {"18446744073709551616", 10, nullptr, LONGINT_OVERFLOW, kMax, ""},
      {"99999999999999999999K", 10, "K", LONGINT_OVERFLOW, kMax, ""},
      {"99999999999999999999X", 10, "K", LONGINT_INVALID_SUFFIX_CHAR_WITH_OVERFLOW, kMax, "X"},
      {" -5", 10, nullptr, LONGINT_INVALID, 0, nullptr},
      {"-0", 10, nullptr, LONGINT_INVALID, 0, nullptr},
      {"", 10, "K", LONGINT_INVALID, 0, nullptr},
      {"abc", 10, nullptr, LONGINT_INVALID, 0, nullptr},
      {"X", 10, "K", LONGINT_INVALID, 0, nullptr},
  };
  for (auto const &row : rows) {
    // A preset that no row expects as its result, so a stray store on LONGINT_INVALID shows up.
    std::uintmax_t value = 12345;
    char *end = nullptr;
    strtol_error code = xstrtoumax(row.input, &end, row.base, &value, row.valid);
    EXPECT_EQ(code, row.code) << '"' << row.input << '"';
    // The end pointer is not compared for these rows: a minus sign is rejected before it is set,
    // so it may still be null here.
    if (row.code == LONGINT_INVALID) {
      EXPECT_EQ(value, 12345u) << '"' << row.input << "\" must leave the value alone";
      continue;
    }
    EXPECT_EQ(value, row.value) << '"' << row.input << '"';
    EXPECT_STREQ(end, row.rest) << '"' << row.input << '"';
  }
}

// With a null ptr the parser keeps the end position in a local of its own, which the suffix step
// still needs. 3M is 3 * 1024 * 1024, the same as 3 << 20.
TEST(XstrtoumaxTest, NullEndPointerIsAllowed) {
  std::uintmax_t value = 0;
  EXPECT_EQ(xstrtoumax("3M", nullptr, 10, &value, "M"), LONGINT_OK);
  EXPECT_EQ(value, 3u << 20);
}

TEST(XstrtoumaxTest, RefusedBaseIsInvalidWhateverTheEndPointerHeld) {
  // Base 1 is in the accepted range but the C conversion refuses it without touching the end
  // pointer; the answer must not depend on what that pointer held before the call.
  std::uintmax_t v = 7;
  char *end = nullptr;
  EXPECT_EQ(xstrtoumax("K", &end, 1, &v, "KMG"), LONGINT_INVALID);
  char const *text = "K";
  // Here the end pointer already equals the start of the text, which is also how the parser
  // recognizes a bare suffix. If the errno test did not come first, "K" would be taken as one unit
  // and give 1024.
  end = const_cast<char *>(text);
  EXPECT_EQ(xstrtoumax(text, &end, 1, &v, "KMG"), LONGINT_INVALID);
  EXPECT_EQ(xstrtoumax("K", nullptr, 1, &v, "KMG"), LONGINT_INVALID);
  // One check covers all three calls, since none of them may store a value.
  EXPECT_EQ(v, 7u);
}

// Covers the unsigned long instance of the shared parser, which writes straight to the caller's
// variable instead of going through a local as xstrtoumax does.
TEST(XstrtoulTest, SuffixesAndOverflow) {
  unsigned long value = 0;
  EXPECT_EQ(xstrtoul("8", nullptr, 0, &value, nullptr), LONGINT_OK);
  EXPECT_EQ(value, 8ul);
  EXPECT_EQ(xstrtoul("2k", nullptr, 10, &value, "k"), LONGINT_OK);
  EXPECT_EQ(value, 2048ul);
  // Too large for 64 bits, so the conversion itself saturates, and the value is stored although
  // the code reports an overflow.
  EXPECT_EQ(xstrtoul("99999999999999999999", nullptr, 10, &value, nullptr), LONGINT_OVERFLOW);
  EXPECT_EQ(value, std::numeric_limits<unsigned long>::max());
  // The C conversion alone would accept this and wrap it to the maximum; the parser stops at the
  // minus sign.
  EXPECT_EQ(xstrtoul("-1", nullptr, 10, &value, nullptr), LONGINT_INVALID);
}

using test::capture_exit;
using test::Exit;

// Both bounds are inclusive, as 100 with a maximum of 100 shows. Base 0 lets the prefix choose the
// base, so "0x10" is 16, while xdectoumax always reads decimal. The range applies to the scaled
// value, 2048 for "2K".
TEST(XnumtoumaxTest, ReturnsValuesInRange) {
  EXPECT_EQ(xnumtoumax("0x10", 0, 0, 100, "", "invalid tab size", 2), 16u);
  EXPECT_EQ(xdectoumax("100", 0, 100, "", "invalid tab size", 2), 100u);
  EXPECT_EQ(xdectoumax("2K", 0, kMax, "K", "invalid size", 2), 2048u);
}

TEST(XnumtoumaxTest, FailuresAreReportedWithTheRightErrorText) {
  // The system's own wording is used, so the expected messages hold on any C library. Each text is
  // copied into a string because a later strerror call may reuse its buffer.
  std::string const erange = std::strerror(ERANGE);
  std::string const eoverflow = std::strerror(EOVERFLOW);
  struct Row {
    char const *input;
    int base;
    std::uintmax_t min, max;
    char const *valid;
    // The status passed in; the next field is the one expected back. They differ only in the last
    // row, where 0 becomes 1.
    int err_exit;
    int status;
    std::string err;
  } const rows[] = {
      {"abc", 0, 0, kMax, "", 2, 2, "tave: invalid tab size: 'abc'\n"},
      {"5x", 0, 0, kMax, "", 2, 2, "tave: invalid tab size: '5x'\n"},
      {"200", 10, 0, 100, "", 2, 2, "tave: invalid tab size: '200': " + erange + "\n"},
      {"3", 10, 5, 100, "", 2, 2, "tave: invalid tab size: '3': " + erange + "\n"},
      {"2000000000", 10, 0, 100, "", 2, 2,
       "tave: invalid tab size: '2000000000': " + eoverflow + "\n"},
      {"99999999999999999999", 10, 0, kMax, "", 2, 2,
       "tave: invalid tab size: '99999999999999999999': " + eoverflow + "\n"},
      {"99999999999999999999X", 10, 0, kMax, "K", 2, 2,
       "tave: invalid tab size: '99999999999999999999X'\n"},
      {"abc", 10, 0, kMax, "", 0, 1, "tave: invalid tab size: 'abc'\n"},  // status 0 means 1
  };
  for (auto const &row : rows) {
    // xnumtoumax does not return for these rows, so each call runs inside capture_exit and is
    // judged by its status and error text.
    Exit e = capture_exit([&] {
      set_program_name("tave");
      xnumtoumax(row.input, row.base, row.min, row.max, row.valid, "invalid tab size",
                 row.err_exit);
    });
    EXPECT_EQ(e.status, row.status) << row.input;
    EXPECT_EQ(e.err, row.err) << row.input;
  }
}

TEST(XstrtolFatalTest, NamesTheOptionThreeWays) {
  // Index 0 is the only named option; the null entry ends the table, as getopt_long requires.
  static struct option const long_options[] = {{"block-size", required_argument, nullptr, 0},
                                               {nullptr, 0, nullptr, 0}};
  struct Row {
    strtol_error code;
    // 0 takes the name from the table and ignores the 'w' passed below; -1 and -2 use the 'w' with
    // and without a hyphen.
    int opt_idx;
    char const *arg;
    char const *err;
  } const rows[] = {
      {LONGINT_INVALID, 0, "x", "tave: invalid --block-size argument 'x'\n"},
      {LONGINT_INVALID_SUFFIX_CHAR, -1, "5Q", "tave: invalid suffix in -w argument '5Q'\n"},
      {LONGINT_INVALID_SUFFIX_CHAR_WITH_OVERFLOW, -1, "9Q",
       "tave: invalid suffix in -w argument '9Q'\n"},
      {LONGINT_OVERFLOW, -2, "99E", "tave: w argument '99E' too large\n"},
  };
  for (auto const &row : rows) {
    Exit e = capture_exit([&] {
      set_program_name("tave");
      // Differs from the usual failure status 1, so the check below proves that xstrtol_fatal
      // exits with exit_failure.
      exit_failure = 2;
      xstrtol_fatal(row.code, row.opt_idx, 'w', long_options, row.arg);
    });
    EXPECT_EQ(e.status, 2) << row.arg;
    EXPECT_EQ(e.err, row.err) << row.arg;
  }
}

TEST(XstrtolFatalTest, SuccessCodeIsAProgrammingError) {
  // The code is examined before the option is looked up, so the null table is never read.
  EXPECT_DEATH(xstrtol_fatal(LONGINT_OK, -1, 'w', nullptr, "1"), "");
}

}  // namespace
}  // namespace tessu
