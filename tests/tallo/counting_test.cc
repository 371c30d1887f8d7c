// What the counter counts, seen from the command line: small fixtures with their answers in
// C and C.UTF-8, inputs that fail, the byte count taken from the file size, and large
// generated inputs checked against a plain count made here.

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

using tessu::test::Command;
using tessu::test::program_path;
using tessu::test::Result;
using tessu::test::TempDir;

Result tallo(std::vector<std::string> args, std::string input, std::string locale = "C") {
  Command r;
  r.program = program_path("tallo");
  r.argv0 = "tallo";
  r.args = std::move(args);
  r.stdin_data = std::move(input);
  r.env["LC_ALL"] = locale;
  return tessu::test::run(r);
}

struct Case {
  char const *locale;
  char const *input;
  char const *out;  // of `tallo -lwmcL` on standard input (width 7)
  char const *why;
};

TEST(TalloCounting, SmallInputsInBothLocales) {
  // Columns: lines, words, chars, bytes, max line width.
  Case const cases[] = {
      {"C", "", "      0       0       0       0       0\n", "empty input"},
      {"C", "abc", "      0       1       3       3       3\n", "no final newline"},
      {"C", "abc\n\tx\n", "      2       2       7       7       9\n", "tab from column 0 then a letter"},
      {"C", "abc\tx", "      0       2       5       5       9\n", "tab at column 3 goes to 8"},
      {"C", "abc\rde\n", "      1       2       7       7       3\n", "carriage return resets the column"},
      {"C", "a\fb\vc d", "      0       4       7       7       4\n", "form feed and vertical tab end words"},
      {"C", "a\x01" "b c\x7f", "      0       2       6       6       4\n", "control bytes neither start nor end a word"},
      {"C", "\xc3\xa9t\xc3\xa9", "      0       1       5       5       1\n", "bytes from 0x80 are unprintable in C"},
      {"C.UTF-8", "\xc3\xa9t\xc3\xa9\n", "      1       1       4       6       3\n", "two-byte characters"},
      {"C.UTF-8", "a\xff" "b", "      0       1       2       3       2\n", "an invalid byte does not end a word"},
      {"C.UTF-8", "\xe4\xb8\xad\xe6\x96\x87", "      0       1       2       6       4\n", "wide characters"},
      {"C.UTF-8", "e\xcc\x81", "      0       1       2       3       1\n", "a combining mark has no width"},
      {"C.UTF-8", "a\xe3\x80\x80" "b", "      0       2       3       5       4\n", "ideographic space separates"},
      {"C.UTF-8", "ab\xe2\x82", "      0       1       2       4       2\n", "unfinished sequence at the end"},
  };
  for (Case const &c : cases) {
    Result r = tallo({"-lwmcL"}, c.input, c.locale);
    EXPECT_TRUE(r.exited(0)) << c.why;
    EXPECT_EQ(r.out, c.out) << c.locale << ": " << c.why;
  }
}

TEST(TalloCounting, LocalesBuiltWithLocaledef) {
  struct LocaleCase {
    char const *input, *charmap, *name;
    char const *text;
    char const *out;  // of `tallo -lwmcL`
    char const *why;
  };
  LocaleCase const cases[] = {
      // Two wide ideographs, a space, a letter, a byte that starts no character, a newline,
      // and a sequence cut off at the end.
      {"ja_JP", "EUC-JP", "ja_JP.EUC-JP", "\xC6\xFC\xCB\xDC a\xFF\n\xC6",
       "      1       2       5       9       6\n", "multibyte, not UTF-8"},
      // Accented letters, a sign and the no-break space are printable word bytes here; 0x85
      // is a control that neither starts nor ends a word. In C the same text has words "t"
      // and "x" and a width of 3.
      {"de_DE", "ISO-8859-1", "de_DE.ISO-8859-1", "\xe9t\xe9 \xd7\xa0\x85x\n",
       "      1       2       9       9       7\n", "single-byte"},
  };
  for (LocaleCase const &lc : cases) {
    std::string locpath = tessu::test::make_locale(lc.input, lc.charmap, lc.name);
    if (locpath.empty()) GTEST_SKIP() << "localedef cannot build " << lc.name << " here";
    Command c;
    c.program = program_path("tallo");
    c.argv0 = "tallo";
    c.args = {"-lwmcL"};
    c.env["LC_ALL"] = lc.name;
    c.env["LOCPATH"] = locpath;
    c.stdin_data = lc.text;
    Result r = tessu::test::run(c);
    EXPECT_TRUE(r.exited(0)) << r.err;
    EXPECT_EQ(r.out, lc.out) << lc.why;
  }
}

TEST(TalloCounting, NulIsOneCharacterAndNoWordBoundary) {
  Result r = tallo({"-lwmcL"}, std::string("a\0b c", 5), "C.UTF-8");
  EXPECT_EQ(r.out, "      0       2       5       5       4\n");
  // In a single-byte locale -m is -c.
  r = tallo({"-m"}, "\xc3\xa9", "C");
  EXPECT_EQ(r.out, "2\n");
}

TEST(TalloCounting, DirectoryGetsAReadErrorAndALineOfZeros) {
  TempDir d;
  d.write_file("a", "x y\n");
  d.make_dir("sub");
  Command c;
  c.program = program_path("tallo");
  c.argv0 = "tallo";
  c.args = {"sub", "a"};
  c.cwd = d.path();
  Result r = tessu::test::run(c);
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.err, "tallo: sub: Is a directory\n");
  EXPECT_EQ(r.out, "      0       0       0 sub\n      1       2       4 a\n      1       2       4 total\n");
}

TEST(TalloCounting, ReadErrorOfARegularFileIsReported) {
  // Reading this process's own memory at offset 0 fails with an I/O error.
  Result r = tallo({"-l", "/proc/self/mem"}, "");
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.err, "tallo: /proc/self/mem: Input/output error\n");
  EXPECT_EQ(r.out, "0 /proc/self/mem\n");
}

TEST(TalloCounting, ReadErrorMidFileReportsTheCountsSoFar) {
  TempDir d;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "ab cd\n";
  d.write_file("long", text);
  d.write_file("short", "x\n");
  for (char const *locale : {"C", "C.UTF-8"}) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"-lwmcL"}, {"-l"}, {"-c", "-l"}, {"-w"}}) {
      Command c;
      c.program = program_path("tallo_faulty");
      c.argv0 = "tallo";
      c.args = args;
      c.args.insert(c.args.end(), {"long", "short"});
      c.cwd = d.path();
      c.env["LC_ALL"] = locale;
      c.env["TALLO_TEST_READ_LIMIT"] = "1000";  // 166 lines and "ab c", then EIO
      Result r = tessu::test::run(c);
      std::string what = std::string(locale) + " " + testing::PrintToString(args);
      EXPECT_TRUE(r.exited(1)) << what;
      EXPECT_EQ(r.err, "tallo: long: Input/output error\n") << what;
      std::string const want = args[0] == "-lwmcL" ? "   166    334   1000   1000      5 long\n"
                               : args[0] == "-l"   ? "   166 long\n"
                               : args[0] == "-c"   ? "   166   1000 long\n"
                                                   : "   334 long\n";
      EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), want) << what;  // then short and total
    }
  }
  // Bytes alone come from the size (120000 is no multiple of the page size): nothing is read.
  Command c;
  c.program = program_path("tallo_faulty");
  c.argv0 = "tallo";
  c.args = {"-c", "long"};
  c.cwd = d.path();
  c.env["TALLO_TEST_READ_LIMIT"] = "1000";
  Result r = tessu::test::run(c);
  EXPECT_TRUE(r.exited(0)) << r.err;
  EXPECT_EQ(r.out, "120000 long\n");
}

TEST(TalloCounting, UnreadableFileIsReportedAndTheOthersCounted) {
  TempDir d;
  d.write_file("secret", "hidden\n", 0000);
  d.write_file("open", "seen\n", 0644);
  Command c;
  c.program = tessu::test::copy_for_nobody(program_path("tallo"));
  c.argv0 = "tallo";
  c.args = {"-l", d / "secret", d / "open"};
  c.as_nobody = true;
  Result r = tessu::test::run(c);
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.err, "tallo: " + (d / "secret") + ": Permission denied\n");
  // Both sizes still count for the width: 7 + 5 bytes.
  EXPECT_EQ(r.out, " 1 " + (d / "open") + "\n 1 total\n");
}

// Runs `tallo OPTION` (-c by default) with standard input opened as given, positioned at
// `offset`.
Result bytes_of_stdin(std::string const &path, char const *mode, long offset,
                      std::string option = "-c") {
  Command c;
  c.program = "/usr/bin/python3";
  c.args = {"-c",
            "import os, sys\n"
            "fd = os.open(sys.argv[1], os.O_WRONLY if sys.argv[2] == 'w' else os.O_RDONLY)\n"
            "os.lseek(fd, int(sys.argv[3]), 0)\n"
            "os.dup2(fd, 0)\n"
            "os.execv(sys.argv[4], ['tallo', sys.argv[5]])\n",
            path, mode, std::to_string(offset), program_path("tallo"), option};
  return tessu::test::run(c);
}

TEST(TalloCounting, ByteCountComesFromTheSizeWithoutReading) {
  TempDir d;
  std::string odd = d.write_file("odd", std::string(10000, 'x'));
  // Standard input open for writing only: any read would fail.
  Result r = bytes_of_stdin(odd, "w", 0);
  EXPECT_TRUE(r.exited(0)) << r.err;
  EXPECT_EQ(r.out, "10000\n");
  // In a single-byte locale characters are bytes, and take the same path.
  r = bytes_of_stdin(odd, "w", 0, "-m");
  EXPECT_TRUE(r.exited(0)) << r.err;
  EXPECT_EQ(r.out, "10000\n");
  // Positioned standard input counts from its offset, also for a size of whole pages.
  r = bytes_of_stdin(odd, "r", 1234);
  EXPECT_EQ(r.out, "8766\n");
  std::string pages = d.write_file("pages", std::string(3 * 4096, 'y'));
  r = bytes_of_stdin(pages, "r", 100);
  EXPECT_EQ(r.out, "12188\n");
  // A size of whole pages is verified by reading the tail, which fails here.
  r = bytes_of_stdin(pages, "w", 0);
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(r.err, "tallo: 'standard input': Bad file descriptor\n");
  // The same standard input twice with -c: both lines show the full size.
  Command c;
  c.program = program_path("tallo");
  c.argv0 = "tallo";
  c.args = {"-c", "-", "-"};
  c.stdin_file = odd;
  r = tessu::test::run(c);
  EXPECT_EQ(r.out, "10000 -\n10000 -\n20000 total\n");
}

// The system calls that `tallo ARGS path` makes on `path`, as strace shows them.
std::vector<std::string> calls_on(std::string const &path, std::vector<std::string> args) {
  TempDir log_dir;
  std::string log = log_dir / "trace";
  Command c;
  c.program = "/usr/bin/strace";
  c.args = {"-qq", "-y", "-o", log, "-e", "trace=read,fadvise64,lseek", program_path("tallo")};
  c.args.insert(c.args.end(), args.begin(), args.end());
  c.args.push_back(path);
  c.env["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak checker refuses to run under a tracer
  EXPECT_TRUE(tessu::test::run(c).exited(0));
  std::vector<std::string> calls;
  FILE *f = fopen(log.c_str(), "r");
  char line[4096];
  while (f && fgets(line, sizeof line, f))
    if (strstr(line, ("<" + path + ">").c_str())) calls.push_back(std::string(line, strcspn(line, "(")));
  if (f) fclose(f);
  return calls;
}

TEST(TalloCounting, SequentialHintComesBeforeReadingAndSizesAreNotRead) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  TempDir d;
  std::string odd = d.write_file("odd", std::string(5000, 'x'));
  std::string pages = d.write_file("pages", std::string(8192, 'x'));
  using calls = std::vector<std::string>;
  EXPECT_EQ(calls_on(odd, {"-l"}), (calls{"fadvise64", "read", "read"}));
  EXPECT_EQ(calls_on(odd, {"-c"}), calls{});
  // A size of whole pages: seek to the last block-and-a-byte stretch and read it.
  EXPECT_EQ(calls_on(pages, {"-c"}), (calls{"lseek", "fadvise64", "read", "read"}));
}

TEST(TalloCounting, ByteCountOfProcFileReadsIt) {
  // /proc files claim size 0: the count comes from reading.
  Result r = tallo({"-c", "/proc/self/cmdline"}, "");
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.out, std::to_string(std::string("tallo\0-c\0/proc/self/cmdline\0", 28).size()) +
                       " /proc/self/cmdline\n");
}

// A plain count of lines, words (ASCII rules: printable non-space runs; controls neutral)
// and bytes, to check generated inputs far larger than the read buffer.
struct plain_counts {
  uint64_t lines = 0, words = 0, bytes = 0, width = 0;
};

plain_counts count_ascii(std::string const &s) {
  plain_counts c;
  bool in_word = false;
  uint64_t col = 0;
  for (unsigned char ch : s) {
    ++c.bytes;
    bool sep = ch == ' ' || (ch >= '\t' && ch <= '\r');
    if (ch == '\n') ++c.lines;
    if (ch == '\n' || ch == '\r' || ch == '\f') {
      c.width = std::max(c.width, col);
      col = 0;
    } else if (ch == '\t') {
      col += 8 - col % 8;
    } else if (ch >= ' ' && ch < 0x7f) {
      ++col;
    }
    if (sep) {
      c.words += in_word;
      in_word = false;
    } else if (ch > ' ' && ch < 0x7f) {
      in_word = true;
    }
  }
  c.words += in_word;
  c.width = std::max(c.width, col);
  return c;
}

TEST(TalloCounting, LargeGeneratedInputsMatchAPlainCount) {
  TempDir d;
  std::mt19937 rng(99);
  char const alphabet[] = "abcdefghij  \n\t\x01\x7f\r,.";
  for (int round = 0; round < 3; ++round) {
    std::string s(3'000'000 + rng() % 100'000, '\0');
    for (char &ch : s) ch = alphabet[rng() % (sizeof alphabet - 1)];
    std::string path = d.write_file("big" + std::to_string(round), s);
    plain_counts want = count_ascii(s);
    for (char const *locale : {"C", "C.UTF-8"}) {
      Command c;
      c.program = program_path("tallo");
      c.argv0 = "tallo";
      c.args = {"-lwcL", path};
      c.env["LC_ALL"] = locale;
      Result r = tessu::test::run(c);
      char expected[200];
      int w = static_cast<int>(std::to_string(want.bytes).size());
      snprintf(expected, sizeof expected, "%*llu %*llu %*llu %*llu %s\n", w,
               static_cast<unsigned long long>(want.lines), w,
               static_cast<unsigned long long>(want.words), w,
               static_cast<unsigned long long>(want.bytes), w,
               static_cast<unsigned long long>(want.width), path.c_str());
      EXPECT_EQ(r.out, expected) << locale;
      c.args = {"-l", path};
      EXPECT_EQ(tessu::test::run(c).out, std::to_string(want.lines) + " " + path + "\n");
    }
  }
}

// One piece of generated multibyte text with what it is in its locale: a character (or an
// invalid byte, which is none), its classes and its width.
struct Piece {
  char const *bytes;
  bool character;
  bool printable, space;
  int width;
  char control;  // '\n', '\t', '\r' or 0
};

struct Generated {
  std::string text;
  uint64_t lines = 0, words = 0, chars = 0, width = 0;
};

// About `size` bytes of pieces in random order, and their counts by the rules for words and
// line widths.
Generated generate(std::vector<Piece> const &pieces, size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Generated g;
  uint64_t column = 0;
  bool in_word = false;
  while (g.text.size() < size) {
    Piece const &p = pieces[rng() % pieces.size()];
    g.text += p.bytes;
    if (!p.character) continue;
    ++g.chars;
    if (p.control == '\n') ++g.lines;
    if (p.control == '\n' || p.control == '\r') {
      g.width = std::max(g.width, column);
      column = 0;
    } else if (p.control == '\t') {
      column += 8 - column % 8;
    } else if (p.printable) {
      column += static_cast<uint64_t>(p.width);
    }
    if (p.space) {
      g.words += in_word;
      in_word = false;
    } else if (p.printable) {
      in_word = true;
    }
  }
  g.words += in_word;
  g.width = std::max(g.width, column);
  return g;
}

// A report line of `values`, each right-aligned to the width of the file's size.
std::string columns(std::vector<uint64_t> values, size_t size, std::string const &name) {
  size_t w = std::to_string(size).size();
  std::string line;
  for (uint64_t v : values) {
    std::string n = std::to_string(v);
    line += (line.empty() ? "" : " ") + std::string(w - n.size(), ' ') + n;
  }
  return line + " " + name + "\n";
}

TEST(TalloCounting, LargeGeneratedMultibyteTextMatchesACountOfItsPieces) {
  std::vector<Piece> const ascii = {
      {"a", true, true, false, 1, 0},     {"Z", true, true, false, 1, 0},
      {" ", true, true, true, 1, 0},      {"\n", true, false, true, 0, '\n'},
      {"\t", true, false, true, 0, '\t'}, {"\r", true, false, true, 0, '\r'},
      {"\x01", true, false, false, 0, 0},
  };
  std::vector<Piece> utf8 = ascii;
  utf8.insert(utf8.end(), {
      {"\xc3\xa9", true, true, false, 1, 0},          // e with acute accent
      {"\xcc\x81", true, true, false, 0, 0},          // combining acute accent
      {"\xe4\xb8\xad", true, true, false, 2, 0},      // CJK ideograph
      {"\xe3\x80\x80", true, true, true, 2, 0},       // ideographic space
      {"\xf0\x9f\x98\x80", true, true, false, 2, 0},  // emoji
      {"\xff", false, false, false, 0, 0},         // never valid
      {"\xc3", false, false, false, 0, 0},         // a lead byte that no piece continues
  });
  std::vector<Piece> euc_jp = ascii;
  euc_jp.insert(euc_jp.end(), {
      {"\xc6\xfc", true, true, false, 2, 0},  // ideograph
      {"\xa1\xa1", true, true, true, 2, 0},   // ideographic space
      {"\x8e\xb1", true, true, false, 1, 0},  // half-width katakana
      {"\xff", false, false, false, 0, 0},     // starts no character
  });
  struct LocaleCase {
    char const *name;
    std::string locpath;  // empty: built in
    std::vector<Piece> const *pieces;
  };
  std::vector<LocaleCase> cases = {{"C.UTF-8", "", &utf8}};
  std::string locpath = tessu::test::make_locale("ja_JP", "EUC-JP", "ja_JP.EUC-JP");
  if (!locpath.empty()) cases.push_back({"ja_JP.EUC-JP", locpath, &euc_jp});

  TempDir d;
  for (LocaleCase const &lc : cases) {
    // Far more than any read buffer, so that characters are cut at many buffer ends.
    Generated g = generate(*lc.pieces, 3'000'000, 7);
    std::string path = d.write_file(std::string("big.") + lc.name, g.text);
    auto run_in = [&](char const *locale, std::vector<std::string> args) {
      Command c;
      c.program = program_path("tallo");
      c.argv0 = "tallo";
      c.args = std::move(args);
      c.args.push_back(path);
      c.env["LC_ALL"] = locale;
      if (!lc.locpath.empty()) c.env["LOCPATH"] = lc.locpath;
      return tessu::test::run(c).out;
    };
    EXPECT_EQ(run_in(lc.name, {"-lwmcL"}),
              columns({g.lines, g.words, g.chars, g.text.size(), g.width}, g.text.size(), path))
        << lc.name;
    // Each count alone takes its own way through the scanners.
    EXPECT_EQ(run_in(lc.name, {"-w"}), std::to_string(g.words) + " " + path + "\n") << lc.name;
    EXPECT_EQ(run_in(lc.name, {"-m"}), std::to_string(g.chars) + " " + path + "\n") << lc.name;
    EXPECT_EQ(run_in(lc.name, {"-L"}), std::to_string(g.width) + " " + path + "\n") << lc.name;

    // In C the same bytes follow the single-byte rules.
    plain_counts want = count_ascii(g.text);
    EXPECT_EQ(run_in("C", {"-lwmL"}),
              columns({want.lines, want.words, want.bytes, want.width}, g.text.size(), path))
        << lc.name;
  }
  if (locpath.empty()) GTEST_SKIP() << "localedef cannot build ja_JP.EUC-JP here";
}

}  // namespace
