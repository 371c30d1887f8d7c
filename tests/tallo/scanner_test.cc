// The fast scanners against straightforward ones on random inputs: plain ASCII with every
// control byte, valid and invalid UTF-8, and the same data cut into pieces at random places.

#include <gtest/gtest.h>
#include <ctype.h>
#include <locale.h>
#include <stdio.h>
#include <unistd.h>
#include <wchar.h>
#include <wctype.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "src/tallo/counts.h"
#include "src/tallo/mb_scan.h"
#include "src/tallo/newlines.h"
#include "src/tallo/text_scan.h"

namespace {

using tallo::counts;

// The locale is process-wide, so it must outlive every scan and every isprint or mbrtowc call that
// depends on it. The destructor goes back to "C", not to whatever was set before. A failed
// setlocale changes nothing, which is why callers check ok().
class Locale {
 public:
  explicit Locale(char const *name) { ok_ = setlocale(LC_ALL, name) != nullptr; }
  ~Locale() { setlocale(LC_ALL, "C"); }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// Bytes the reference takes as themselves without mbrtowc. Newline and NUL are not among them, so
// in multibyte mode they go through the decoder.
bool is_basic(unsigned char c) {
  return c == '\t' || c == '\v' || c == '\f' ||
         (c >= ' ' && c <= '~' && c != '$' && c != '@' && c != '`');
}

// The counting rules written out plainly, decoding the whole input in one go.
counts reference(std::string const &data, bool multibyte) {
  counts c;
  bool in_word = false;
  uint64_t column = 0;
  // Folds the finished line into the maximum. Carriage return and form feed also come here,
  // without adding to the line count.
  auto end_line = [&] {
    c.linelength = std::max(c.linelength, column);
    column = 0;
  };
  size_t i = 0;
  mbstate_t st{};
  while (i < data.size()) {
    wint_t ch;
    size_t len = 1;
    bool printable, space;
    int width = 1;
    auto byte = static_cast<unsigned char>(data[i]);
    if (!multibyte || is_basic(byte)) {
      ch = byte;
      printable = isprint(byte);
      space = isspace(byte);
    } else {
      wchar_t wc;
      len = mbrtowc(&wc, data.data() + i, data.size() - i, &st);
      // The decoder is given all the remaining bytes, so an incomplete sequence can occur only at
      // the end of the data. It adds no character, and a word before it is still counted after the
      // loop.
      if (len == static_cast<size_t>(-2)) break;
      // An invalid byte is skipped alone and leaves word and column untouched: "a\xFFb" gives one
      // word, two characters and width 2. The state must be reset because it is unspecified after
      // an error.
      if (len == static_cast<size_t>(-1)) {
        st = mbstate_t{};
        ++i;
        continue;
      }
      // mbrtowc returns 0 for a NUL; without this the loop would never move past it.
      if (len == 0) len = 1;
      ch = static_cast<wint_t>(wc);
      printable = iswprint(ch);
      space = iswspace(ch);
      width = printable ? wcwidth(wc) : 0;
    }
    i += len;
    ++c.chars;
    bool separator = true;
    if (ch == '\n') {
      ++c.lines;
      end_line();
    } else if (ch == '\r' || ch == '\f') {
      end_line();
    } else if (ch == '\t') {
      // Moves to the next multiple of 8: column 3 becomes 8, and column 8 becomes 16.
      column += 8 - column % 8;
    } else if (ch == ' ') {
      ++column;
    } else if (ch == '\v') {
    } else if (printable) {
      if (width > 0) column += static_cast<unsigned>(width);
      // A printable space other than ' ', such as a wide one, ends the word and still adds its
      // width.
      separator = space;
      if (!space) in_word = true;
    } else {
      // Other unprintable characters neither start nor end a word: "a\x01b" is one word of three
      // characters and width 2, and "\x01" alone is no word.
      separator = false;
    }
    if (separator) {
      // Adds 0 or 1, so a run of separators closes a word just once.
      c.words += in_word;
      in_word = false;
    }
  }
  // Input need not end in a separator or newline, so the last word and the last line are closed
  // here.
  c.words += in_word;
  c.linelength = std::max(c.linelength, column);
  return c;
}

std::string describe(counts const &c) {
  return std::to_string(c.lines) + " " + std::to_string(c.words) + " " +
         std::to_string(c.chars) + " " + std::to_string(c.linelength);
}

// Random text: mostly words of the given alphabet with spaces, newlines and control bytes.
std::string random_text(std::mt19937 &rng, size_t size, std::vector<std::string> const &alphabet) {
  // Entries are drawn evenly, so an alphabet sets frequencies by repeating entries. It must not be
  // empty.
  std::string s;
  while (s.size() < size) s += alphabet[rng() % alphabet.size()];
  s.resize(size);  // may cut a sequence: that is one of the cases
  return s;
}

std::vector<std::string> ascii_alphabet() {
  std::vector<std::string> a;
  // Each ASCII byte appears once; the repeats below bring the list to 378 entries, 41 of them
  // spaces and 11 newlines.
  for (int c = 0; c < 128; ++c) a.push_back(std::string(1, static_cast<char>(c)));
  for (int i = 0; i < 200; ++i) a.push_back(std::string(1, static_cast<char>('a' + i % 26)));
  for (int i = 0; i < 40; ++i) a.push_back(" ");
  for (int i = 0; i < 10; ++i) a.push_back("\n");
  return a;
}

// Encodes without checking for surrogates or the upper limit. For example, 0x4E2D becomes E4 B8
// AD.
std::string utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | cp >> 18);
    s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

std::vector<std::string> utf8_alphabet(bool with_invalid) {
  std::vector<std::string> a = ascii_alphabet();
  // Letters, combining marks, wide characters, spaces, C1 controls, unassigned, emoji.
  for (uint32_t cp : {0xE9u, 0x3B1u, 0x436u, 0x301u, 0x20DDu, 0x4E2Du, 0xAC00u, 0x3042u,
                      0x3000u, 0x2028u, 0x2003u, 0x1680u, 0x85u, 0x9Fu, 0xA0u, 0xADu, 0x378u,
                      0xFFFEu, 0xE000u, 0x1F600u, 0x1D400u, 0x20000u, 0x10FFFFu, 0xFF21u,
                      0x200Bu, 0x2014u})
    for (int i = 0; i < 6; ++i) a.push_back(utf8(cp));
  if (with_invalid) {
    // Stray continuation bytes, overlong forms, a surrogate, values above 0x10FFFF, bytes that
    // never occur in UTF-8, and truncated sequences. A neighbour can complete a truncated one:
    // "\xC3" followed by "\x80" is valid.
    for (char const *bad : {"\x80", "\xBF", "\xC0\x80", "\xC1", "\xE0\x80\x80", "\xED\xA0\x80",
                            "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80",
                            "\xFC\x84\x80\x80\x80\x80", "\xFE", "\xFF", "\xE2\x82", "\xF0\x9F",
                            "\xC3", "\xE4\xB8"})
      for (int i = 0; i < 3; ++i) a.push_back(bad);
  }
  return a;
}

// Feeds `data` in pieces cut at random places, with vector instructions up to `vector`.
counts fast(std::string const &data, tallo::scan_mode mode, bool width, tallo::vector_use vector,
            std::mt19937 &rng) {
  tallo::text_scanner s(mode, width, vector);
  size_t i = 0;
  while (i < data.size()) {
    // Short pieces cut sequences often; long ones reach the loops that take several blocks
    // of 64 bytes at once.
    unsigned kind = rng() % 4;
    // The length can be 0, so empty pieces are fed too; the loop then simply draws again.
    size_t n = std::min<size_t>(data.size() - i, kind == 0   ? rng() % 8
                                                 : kind == 1 ? rng() % 300
                                                             : rng() % 3000);
    s.feed(reinterpret_cast<unsigned char const *>(data.data()) + i, n);
    i += n;
  }
  return s.finish();
}

counts plain_multibyte(std::string const &data, bool width) {
  FILE *f = tmpfile();
  fwrite(data.data(), 1, data.size(), f);
  // The scanner reads the descriptor, not the stream, so buffered bytes must reach the file and
  // the offset must return to the start.
  fflush(f);
  rewind(f);
  counts c;
  EXPECT_TRUE(tallo::scan_multibyte(fileno(f), width, &c));
  fclose(f);
  return c;
}

// The reference fills in every field, so the flags leave out those that the run under test was not
// asked for.
void expect_same(counts const &got, counts const &want, bool chars, bool width,
                 std::string const &what) {
  EXPECT_EQ(got.lines, want.lines) << what;
  EXPECT_EQ(got.words, want.words) << what;
  if (chars) {
    EXPECT_EQ(got.chars, want.chars) << what;
  }
  if (width) {
    EXPECT_EQ(got.linelength, want.linelength) << what;
  }
}

void compare_on(char const *locale, std::vector<std::string> const &alphabet, int rounds) {
  Locale loc(locale);
  ASSERT_TRUE(loc.ok()) << locale;
  tallo::scan_mode mode;
  ASSERT_TRUE(tallo::text_scan_supported(&mode)) << locale;
  // Depends on the locale set above, as does the scan mode; both must be read after the switch.
  bool multibyte = MB_CUR_MAX > 1;
  // The fixed seed makes failures repeatable. Data and cut points share this generator, so an
  // extra draw changes all later rounds.
  std::mt19937 rng(12345);
  for (int round = 0; round < rounds; ++round) {
    std::string data = random_text(rng, rng() % 5000, alphabet);
    counts want = reference(data, multibyte);
    std::string what = std::string(locale) + " round " + std::to_string(round);
    for (bool width : {false, true}) {
      for (auto vector : {tallo::vector_use::none, tallo::vector_use::avx2, tallo::vector_use::avx512})
        expect_same(fast(data, mode, width, vector, rng), want, multibyte, width,
                    what + " vector level " + std::to_string(static_cast<int>(vector)));
      if (multibyte) expect_same(plain_multibyte(data, width), want, true, width, what + " plain");
    }
    // Stops at the first bad round, so one fault does not repeat through hundreds of rounds.
    if (testing::Test::HasFailure()) {
      ADD_FAILURE() << "reference " << describe(want);
      return;
    }
  }
}

TEST(TalloScanner, SingleByteLocaleMatchesTheRules) {
  std::vector<std::string> a = ascii_alphabet();
  for (int c = 128; c < 256; ++c) a.push_back(std::string(1, static_cast<char>(c)));
  compare_on("C", a, 300);
}

TEST(TalloScanner, Utf8ValidTextMatchesTheRules) { compare_on("C.UTF-8", utf8_alphabet(false), 300); }

TEST(TalloScanner, Utf8WithInvalidAndCutSequencesMatchesTheRules) {
  compare_on("C.UTF-8", utf8_alphabet(true), 400);
}

TEST(TalloScanner, Utf8MostlyAsciiMatchesTheRules) {
  // Runs of plain ASCII blocks between rare multibyte characters.
  std::vector<std::string> a = ascii_alphabet();
  // With 380 entries, about one in 190 is not ASCII, leaving room for whole 64-byte blocks of
  // ASCII in between.
  a.push_back(utf8(0x4E2D));
  a.push_back("\xC3");
  compare_on("C.UTF-8", a, 200);
}

TEST(TalloScanner, Utf8RandomBytesMatchTheRules) {
  std::vector<std::string> a;
  for (int c = 0; c < 256; ++c) a.push_back(std::string(1, static_cast<char>(c)));
  compare_on("C.UTF-8", a, 200);
}

TEST(TalloScanner, SequenceSplitAtEveryPlaceCountsOnce) {
  Locale loc("C.UTF-8");
  tallo::scan_mode mode;
  ASSERT_TRUE(tallo::text_scan_supported(&mode));
  // The 62 letters put the four-byte character at offsets 62 to 65, across a 64-byte boundary. "b"
  // stays in its own literal because "\x80b" would read as one hexadecimal escape.
  std::string data = std::string(62, 'a') + "\xF0\x9F\x98\x80" + "b \xE4\xB8\xAD\n" +
                     std::string(70, ' ') + "\xC3\xA9";
  counts want = reference(data, true);
  // Checks the reference itself against a count made by hand, 138.
  EXPECT_EQ(want.chars, 62u + 1 + 2 + 1 + 1 + 70 + 1);
  for (size_t cut = 0; cut <= data.size(); ++cut) {
    // The middle piece has 0 to 5 bytes, so one character can span three calls: cuts 63 and 64
    // split it into F0, 9F and 98 80.
    for (size_t cut2 = cut; cut2 <= std::min(data.size(), cut + 5); ++cut2) {
      tallo::text_scanner s(mode, true, static_cast<tallo::vector_use>(cut % 3));
      auto const *p = reinterpret_cast<unsigned char const *>(data.data());
      s.feed(p, cut);
      s.feed(p + cut, cut2 - cut);
      s.feed(p + cut2, data.size() - cut2);
      expect_same(s.finish(), want, true, true, "cuts " + std::to_string(cut) + "," + std::to_string(cut2));
    }
  }
}

TEST(TalloScanner, NewlineCountsAgreeAtEveryAlignment) {
  std::mt19937 rng(7);
  std::vector<char> buf(200000);
  // The random bytes can be newlines too, so the expected number is counted from the buffer.
  for (char &c : buf) c = rng() % 9 == 0 ? '\n' : static_cast<char>(rng());
  for (int round = 0; round < 200; ++round) {
    size_t start = rng() % 64;
    // The first 100 rounds stay below 300 bytes; later ones range over the whole buffer.
    // Subtracting start keeps the range inside it.
    size_t n = round < 100 ? rng() % 300 : rng() % (buf.size() - start);
    size_t want = static_cast<size_t>(std::count(buf.begin() + start, buf.begin() + start + n, '\n'));
    for (auto level : {tallo::vector_use::none, tallo::vector_use::avx2, tallo::vector_use::avx512}) {
      // Set afresh for each level, so nothing a call stores here reaches the next. Odd rounds
      // start with true, and the count must be the same either way.
      bool memchr_state = round % 2;
      EXPECT_EQ(tallo::count_newlines_using(level, buf.data() + start, n, &memchr_state), want)
          << n << " at level " << static_cast<int>(level);
    }
  }
}

}  // namespace
