/*
 * Exercises the quoting engine by comparing its output with expected bytes, with its own output
 * under other buffer sizes, and with what real shells read back. Table rows pass through
 * options_for to become option records, and quote_checked turns these into quoted strings while
 * probing the buffer limits. Random inputs then drive the measure-against-store test and the shell
 * round trip. The current locale and the numbered slots are state shared between tests, so a test
 * that switches locale returns to C, and a slot result is read or copied before its slot is used
 * again.
 */
#include "lib/quotearg.h"

#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <libintl.h>

namespace tessu {
namespace {

// A byte string from a literal, embedded NULs included.
template <size_t N>
std::string B(char const (&bytes)[N]) {
  // N counts the literal's closing NUL, so B("a\0b") has N = 4 and yields 3 bytes. Building the
  // string from the bare pointer would stop at the first NUL and yield just "a".
  return std::string(bytes, N - 1);
}

constexpr char lq[] = "\xe2\x80\x98";  // U+2018
constexpr char rq[] = "\xe2\x80\x99";  // U+2019

// Switches the whole locale for one scope and back to C afterwards.
class LocaleScope {
 public:
  explicit LocaleScope(bool utf8) {
    // setlocale returns null and leaves the locale as it was when the system has no C.UTF-8. The
    // result is kept so that a test can assert ok() instead of comparing output made under the
    // wrong locale.
    ok_ = setlocale(LC_ALL, utf8 ? "C.UTF-8" : "C") != nullptr;
  }
  // Goes back to C rather than to a saved locale, so a scope nested inside a UTF-8 one would end
  // the outer one's effect early.
  ~LocaleScope() { setlocale(LC_ALL, "C"); }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// One table row, filled by aggregate initialization: the field order is part of every row, and the
// defaulted fields at the end can be left out. An input or expected value with an embedded NUL has
// to come through B, because the conversion from a plain literal stops at the NUL.
struct Case {
  char const *name;
  quoting_style style;
  int flags;
  std::string input;
  std::string expected;
  bool utf8 = false;
  // Walked as a C string, so a NUL byte cannot be put into the set this way.
  char const *set = "";  // bytes added to quote_these_too
  // Both quotes are needed in rows with the custom style, since set_custom_quoting aborts on null.
  // Other rows leave them null, and options_for does not read them.
  char const *left = nullptr;
  char const *right = nullptr;
};

// Builds the options on a zeroed record, so bytes not named by the row stay out of the set. The
// custom quotes are kept by pointer, here to string literals from the table, which outlive the
// returned record.
quoting_options options_for(Case const &c) {
  quoting_options o{};
  o.style = c.style;
  o.flags = c.flags;
  for (char const *p = c.set; *p; ++p) set_char_quoting(&o, *p, 1);
  if (c.style == custom_quoting_style) set_custom_quoting(&o, c.left, c.right);
  return o;
}

// Quotes into buffers of every size from 0 to one past the full length and checks the
// buffer contract each time: same result, a prefix of the full form, a NUL only when it fits,
// nothing written past the buffer.
std::string quote_checked(Case const &c) {
  quoting_options const o = options_for(c);
  // With a size of 0 nothing is stored, so a null buffer will do and the call just measures. The
  // result leaves out the terminating NUL, hence the full + 1 below.
  size_t const full = quotearg_buffer(nullptr, 0, c.input.data(), c.input.size(), &o);
  std::vector<char> reference(full + 1);
  EXPECT_EQ(quotearg_buffer(reference.data(), full + 1, c.input.data(), c.input.size(), &o),
            full);
  EXPECT_EQ(reference[full], '\0');
  // For the quoted form 'a b', full is 5 and the sizes run from 0 to 6: 0 to 4 cut the text short,
  // 5 holds it without a NUL, and 6 is the first size with room for the NUL.
  for (size_t size = 0; size <= full + 1; ++size) {
    // The eight extra bytes are a guard zone that the engine is not told about. Filling everything
    // with one known byte makes a write past size visible, and keeps data() non-null when size is
    // 0.
    std::vector<char> buf(size + 8, '\x5a');
    size_t const r = quotearg_buffer(buf.data(), size, c.input.data(), c.input.size(), &o);
    EXPECT_EQ(r, full) << "buffer size " << size;
    // The number of bytes that must match the reference: the whole buffer when the form is cut
    // short, otherwise the form without its NUL.
    size_t const stored = size < full ? size : full;
    EXPECT_EQ(memcmp(buf.data(), reference.data(), stored), 0) << "buffer size " << size;
    if (size > full) {
      EXPECT_EQ(buf[full], '\0') << "buffer size " << size;
    } else if (size == full) {
      // At this size buf[full] is already the first guard byte, so the index is valid only because
      // of the extra eight bytes.
      EXPECT_EQ(buf[full], '\x5a') << "no NUL expected at buffer size " << size;
    }
    for (size_t k = size; k < size + 8; ++k)
      EXPECT_EQ(buf[k], '\x5a') << "write past the buffer at size " << size;
  }
  // The length is passed explicitly because the quoted form may itself contain NULs, as in the
  // rows that keep them.
  return std::string(reference.data(), full);
}

// Some literals are split or escaped for the compiler's sake. In "a\0" "1" the break keeps \0 and
// 1 from merging into the single octal escape \01, and "?\?=" keeps a compiler that honours
// trigraphs from replacing the sequence. Rows with the same input in different locales belong
// together: the bytes c3 a9 become \303\251 in C but stay whole in UTF-8, where they form a
// printable letter.
std::vector<Case> const cases = {
    {"shell plain", shell_quoting_style, 0, "abc", "abc"},
    {"shell space", shell_quoting_style, 0, "a b", "'a b'"},
    {"shell empty", shell_quoting_style, 0, "", "''"},
    {"shell leading dash", shell_quoting_style, 0, "-x", "-x"},
    {"shell colon", shell_quoting_style, 0, "a:b", "a:b"},
    {"shell colon in set", shell_quoting_style, 0, "a:b", "'a:b'", false, ":"},
    {"shell leading tilde", shell_quoting_style, 0, "~x", "'~x'"},
    {"shell inner tilde", shell_quoting_style, 0, "x~", "x~"},
    {"shell leading hash", shell_quoting_style, 0, "#x", "'#x'"},
    {"shell inner hash", shell_quoting_style, 0, "x#", "x#"},
    {"shell lone open brace", shell_quoting_style, 0, "{", "'{'"},
    {"shell lone close brace", shell_quoting_style, 0, "}", "'}'"},
    {"shell brace pair", shell_quoting_style, 0, "{}", "{}"},
    {"shell equals", shell_quoting_style, 0, "a=b", "'a=b'"},
    {"shell star", shell_quoting_style, 0, "a*b", "'a*b'"},
    {"shell question", shell_quoting_style, 0, "a?b", "'a?b'"},
    {"shell backslash", shell_quoting_style, 0, "a\\b", "'a\\b'"},
    {"shell newline stays raw", shell_quoting_style, 0, "a\nb", "'a\nb'"},
    {"shell apostrophe", shell_quoting_style, 0, "it's", "\"it's\""},
    {"shell apostrophe and dollar", shell_quoting_style, 0, "it's $x", "'it'\\''s $x'"},
    {"shell control byte raw", shell_quoting_style, 0, "a\x01z", "a\x01z"},
    {"shell high byte raw", shell_quoting_style, 0, "\xff", "\xff"},
    {"shell NUL kept", shell_quoting_style, 0, B("a\0b"), B("a\0b")},
    {"shell NUL elided", shell_quoting_style, QA_ELIDE_NULL_BYTES, B("a\0b"), "ab"},

    {"shell-always plain", shell_always_quoting_style, 0, "abc", "'abc'"},
    {"shell-always empty", shell_always_quoting_style, 0, "", "''"},
    {"shell-always backslash", shell_always_quoting_style, 0, "a\\b", "'a\\b'"},
    {"shell-always apostrophe", shell_always_quoting_style, 0, "it's", "\"it's\""},
    {"shell-always apostrophe and dollar", shell_always_quoting_style, 0, "it's $x",
     "'it'\\''s $x'"},
    {"shell-always apostrophe and control", shell_always_quoting_style, 0, "it's\x01",
     "'it'\\''s\x01'"},

    {"shell-escape plain", shell_escape_quoting_style, 0, "abc", "abc"},
    {"shell-escape space", shell_escape_quoting_style, 0, "a b", "'a b'"},
    {"shell-escape newline", shell_escape_quoting_style, 0, "a\nb", "'a'$'\\n''b'"},
    {"shell-escape control", shell_escape_quoting_style, 0, "a\x01z", "'a'$'\\001''z'"},
    {"shell-escape two controls share a run", shell_escape_quoting_style, 0, "a\x01\x02z",
     "'a'$'\\001\\002''z'"},
    {"shell-escape lone control", shell_escape_quoting_style, 0, "\x01", "''$'\\001'"},
    {"shell-escape apostrophe", shell_escape_quoting_style, 0, "it's", "\"it's\""},
    {"shell-escape apostrophe and control", shell_escape_quoting_style, 0, "it's\x01",
     "'it'\\''s'$'\\001'"},
    {"shell-escape escapes, apostrophe, escape", shell_escape_quoting_style, 0,
     "\xc3\xa9'\x01", "''$'\\303\\251'\\'''$'\\001'"},
    {"shell-escape NUL", shell_escape_quoting_style, 0, B("a\0" "1"), "'a'$'\\0''1'"},
    {"shell-escape-always plain", shell_escape_always_quoting_style, 0, "abc", "'abc'"},
    {"shell-escape-always tab", shell_escape_always_quoting_style, 0, "\t", "''$'\\t'"},

    {"c tab", c_quoting_style, 0, "a\tb", "\"a\\tb\""},
    {"c double quote", c_quoting_style, 0, "a\"b", "\"a\\\"b\""},
    {"c control", c_quoting_style, 0, "\x01", "\"\\001\""},
    {"c delete", c_quoting_style, 0, "\x7f", "\"\\177\""},
    {"c letter escapes", c_quoting_style, 0, "\a\b\f\v\r\n", "\"\\a\\b\\f\\v\\r\\n\""},
    {"c NUL before digit", c_quoting_style, 0, B("a\0" "1"), "\"a\\0001\""},
    {"c NUL before letter", c_quoting_style, 0, B("a\0b"), "\"a\\0b\""},
    {"c backslash", c_quoting_style, 0, "a\\b", "\"a\\\\b\""},
    {"c apostrophe", c_quoting_style, 0, "it's", "\"it's\""},
    {"c trigraph kept", c_quoting_style, 0, "?\?=", "\"?\?=\""},
    {"c trigraph split", c_quoting_style, QA_SPLIT_TRIGRAPHS, "?\?=", "\"?\"\"?=\""},
    {"c no trigraph", c_quoting_style, QA_SPLIT_TRIGRAPHS, "??x", "\"??x\""},
    {"c set", c_quoting_style, 0, "a b", "\"a\\ b\"", false, " "},

    {"c-maybe plain", c_maybe_quoting_style, 0, "abc", "abc"},
    {"c-maybe space", c_maybe_quoting_style, 0, "a b", "a b"},
    {"c-maybe lone backslash", c_maybe_quoting_style, 0, "\\", "\\"},
    {"c-maybe tab", c_maybe_quoting_style, 0, "a\tb", "\"a\\tb\""},
    {"c-maybe double quote", c_maybe_quoting_style, 0, "a\"b", "\"a\\\"b\""},
    {"c-maybe trigraph", c_maybe_quoting_style, QA_SPLIT_TRIGRAPHS, "?\?=", "\"?\"\"?=\""},

    {"escape space", escape_quoting_style, 0, "a b", "a b"},
    {"escape space in set", escape_quoting_style, 0, "a b", "a\\ b", false, " "},
    {"escape backslash", escape_quoting_style, 0, "\\", "\\\\"},
    {"escape tab", escape_quoting_style, 0, "a\tb", "a\\tb"},
    {"escape double quote", escape_quoting_style, 0, "\"", "\""},
    {"escape high byte", escape_quoting_style, 0, "\xff", "\\377"},
    {"escape NUL", escape_quoting_style, 0, B("a\0b"), "a\\0b"},
    {"escape UTF-8 in C", escape_quoting_style, 0, "\xc3\xa9", "\\303\\251"},

    {"locale plain", locale_quoting_style, 0, "abc", "'abc'"},
    {"locale apostrophe", locale_quoting_style, 0, "it's", "'it\\'s'"},
    {"locale newline", locale_quoting_style, 0, "a\nb", "'a\\nb'"},
    {"clocale plain", clocale_quoting_style, 0, "abc", "\"abc\""},
    {"clocale double quote", clocale_quoting_style, 0, "a\"b", "\"a\\\"b\""},

    {"literal bytes", literal_quoting_style, 0, "a\nb\x01\\", "a\nb\x01\\"},
    {"literal NUL kept", literal_quoting_style, 0, B("a\0b"), B("a\0b")},
    {"literal NUL elided", literal_quoting_style, QA_ELIDE_NULL_BYTES, B("a\0b"), "ab"},

    {"custom", custom_quoting_style, 0, "ab", "<<ab>>", false, "", "<<", ">>"},
    {"custom closing quote inside", custom_quoting_style, 0, "a>>b", "<<a\\>>b>>", false, "",
     "<<", ">>"},
    {"custom harmless closing quote", custom_quoting_style, 0, "a]b", "[a\\]b]", false, "",
     "[", "]"},

    {"utf8 locale plain", locale_quoting_style, 0, "abc", std::string(lq) + "abc" + rq, true},
    {"utf8 locale closing mark", locale_quoting_style, 0, std::string("a") + rq + "b",
     std::string(lq) + "a\\" + rq + "b" + rq, true},
    {"utf8 locale letter", locale_quoting_style, 0, "\xc3\xa9", std::string(lq) + "\xc3\xa9" + rq,
     true},
    {"utf8 clocale plain", clocale_quoting_style, 0, "abc", std::string(lq) + "abc" + rq, true},
    {"utf8 escape invalid", escape_quoting_style, 0, "\xff", "\\377", true},
    {"utf8 escape letter", escape_quoting_style, 0, "\xc3\xa9", "\xc3\xa9", true},
    {"utf8 escape incomplete at end", escape_quoting_style, 0, "a\xe2\x80", "a\\342\\200", true},
    {"utf8 escape invalid continuation", escape_quoting_style, 0, "\xe9z", "\\351z", true},
    {"utf8 escape unprintable character", escape_quoting_style, 0, "\xc2\x85", "\\302\\205",
     true},
    {"utf8 shell invalid raw", shell_quoting_style, 0, "\xff", "\xff", true},
    {"utf8 shell letter", shell_quoting_style, 0, "\xc3\xa9", "\xc3\xa9", true},
    {"utf8 shell letter and space", shell_quoting_style, 0, "a \xc3\xa9", "'a \xc3\xa9'", true},
    {"utf8 shell-escape invalid", shell_escape_quoting_style, 0, "a\xffz", "'a'$'\\377''z'",
     true},
    {"utf8 shell-escape letter", shell_escape_quoting_style, 0, "\xc3\xa9", "\xc3\xa9", true},
    {"utf8 c letter", c_quoting_style, 0, "\xc3\xa9", "\"\xc3\xa9\"", true},
    {"utf8 c incomplete", c_quoting_style, 0, "\xe9", "\"\\351\"", true},
    {"utf8 c-maybe letter", c_maybe_quoting_style, 0, "\xc3\xa9", "\xc3\xa9", true},
};

TEST(QuoteargTest, StylesOnTable) {
  for (Case const &c : cases) {
    SCOPED_TRACE(c.name);
    // The scope must be open before the engine runs, because the expected bytes depend on the
    // current locale. Being local to the loop body, it is closed again before the next row.
    LocaleScope locale(c.utf8);
    ASSERT_TRUE(locale.ok());
    EXPECT_EQ(quote_checked(c), c.expected);
  }
}

TEST(QuoteargTest, NulTerminatedInputMatchesSizedInput) {
  for (Case const &c : cases) {
    // With SIZE_MAX the engine stops at the first NUL, so rows with an embedded NUL would give a
    // shorter result than the one listed.
    if (c.input.find('\0') != std::string::npos) continue;
    SCOPED_TRACE(c.name);
    LocaleScope locale(c.utf8);
    quoting_options const o = options_for(c);
    char buf[256];
    size_t const r = quotearg_buffer(buf, sizeof buf, c.input.c_str(), SIZE_MAX, &o);
    // Has to stop the test rather than just record a failure: a result of 256 or more means the
    // text was cut short, and building a string of r bytes would then read past buf.
    ASSERT_LT(r, sizeof buf);
    EXPECT_EQ(std::string(buf, r), c.expected);
  }
}

// The ten named styles have the values 0 to 9. Index 10 is the value of custom_quoting_style,
// which has no external name, so the null end entry sits there. A new style needs a change to the
// names and to both counts here.
TEST(QuoteargTest, StyleNamesAndValuesAreParallel) {
  char const *const names[] = {"literal", "shell",   "shell-always", "shell-escape",
                               "shell-escape-always", "c", "c-maybe", "escape", "locale",
                               "clocale"};
  for (int i = 0; i < 10; ++i) {
    EXPECT_STREQ(quoting_style_args[i], names[i]);
    EXPECT_EQ(quoting_style_vals[i], static_cast<quoting_style>(i));
  }
  EXPECT_EQ(quoting_style_args[10], nullptr);
}

TEST(QuoteargTest, OptionSetters) {
  quoting_options o = quoting_options_from_style(escape_quoting_style);
  EXPECT_EQ(get_quoting_style(&o), escape_quoting_style);
  EXPECT_EQ(set_char_quoting(&o, ' ', 1), 0);
  EXPECT_EQ(set_char_quoting(&o, ' ', 3), 1);  // only the low bit counts
  // A space is byte 32, so it lands in word 32 / 32 = 1 at bit 32 % 32 = 0, and the word's value
  // is 1.
  EXPECT_EQ(o.quote_these_too[' ' / 32], 1u << (' ' % 32));
  EXPECT_EQ(set_char_quoting(&o, ' ', 0), 1);
  EXPECT_EQ(o.quote_these_too[' ' / 32], 0u);
  // Where char is signed, '\xff' is -1 and would give a wrong index if used directly. It must
  // count as byte 255: word 255 / 32 = 7, bit 255 % 32 = 31.
  EXPECT_EQ(set_char_quoting(&o, '\xff', 1), 0);
  EXPECT_EQ(o.quote_these_too[7], 1u << 31);
  EXPECT_EQ(set_quoting_flags(&o, QA_SPLIT_TRIGRAPHS), 0);
  // Each call returns the flags it replaces, so this one reports the value stored by the line
  // before.
  EXPECT_EQ(set_quoting_flags(&o, 0), QA_SPLIT_TRIGRAPHS);
  set_quoting_style(&o, c_quoting_style);
  EXPECT_EQ(get_quoting_style(&o), c_quoting_style);

  errno = 1234;
  quoting_options *copy = clone_quoting_options(&o);
  EXPECT_EQ(errno, 1234);
  // Compares the raw bytes of the record, the two quote pointers included. A field that introduced
  // padding could make this fail even though the fields agree.
  EXPECT_EQ(memcmp(copy, &o, sizeof o), 0);
  free(copy);
  quoting_options *def = clone_quoting_options(nullptr);
  EXPECT_EQ(def->style, literal_quoting_style);
  free(def);
}

TEST(QuoteargTest, AllocMem) {
  size_t size = 0;
  char *p = quotearg_alloc_mem("a\0b", 3, &size, nullptr);
  EXPECT_EQ(size, 3u);
  // Compares four bytes although the size is 3, so the terminating NUL after the reported length
  // is covered too.
  EXPECT_EQ(memcmp(p, "a\0b", 4), 0);
  free(p);
  // Without a size the NULs cannot be seen, so they are dropped.
  p = quotearg_alloc("a\0b", 3, nullptr);
  EXPECT_STREQ(p, "ab");
  free(p);
  quoting_options const o = quoting_options_from_style(c_quoting_style);
  errno = 77;
  // SIZE_MAX makes the engine find the end of the input by its NUL.
  p = quotearg_alloc_mem("x\ty", SIZE_MAX, &size, &o);
  EXPECT_EQ(errno, 77);
  EXPECT_STREQ(p, "\"x\\ty\"");
  // The tab becomes two bytes, a backslash and t, so the form has two quotes, x, y and those two:
  // 6 bytes, without the NUL.
  EXPECT_EQ(size, 6u);
  free(p);
}

TEST(QuoteargTest, SlotsHoldSeparateResultsAndGrow) {
  std::string const long_name(1000, 'x');
  char const *a = quote_n(0, "first");
  char const *b = quote_n(1, "second");
  char const *c = quote_n(7, long_name.c_str());  // grows the vector past several slots
  char const *d = quotearg_n_style(3, shell_quoting_style, "a b");
  // The four results are read only after the last of the calls, so the growth for slot 7 must have
  // left the text in slots 0 and 1 where the earlier pointers expect it.
  EXPECT_STREQ(a, "'first'");
  EXPECT_STREQ(b, "'second'");
  EXPECT_EQ(std::string(c), "'" + long_name + "'");
  EXPECT_STREQ(d, "'a b'");
  // Slot 0 moves out of its static buffer for a long result and keeps the bigger buffer.
  char const *big = quotearg(long_name.c_str());
  EXPECT_EQ(std::string(big), long_name);
  // Compares addresses, not text: the short result must reuse the enlarged buffer. The next line
  // then reads the new text through the old pointer.
  EXPECT_EQ(quotearg("short"), big);
  EXPECT_STREQ(big, "short");
  EXPECT_STREQ(quote_n(1, "again"), "'again'");
  EXPECT_STREQ(quote_n(7, "z"), "'z'");

  // Every pointer obtained above is dangling from here on. The calls that follow show that slots
  // can be used again after being freed.
  quotearg_free();
  EXPECT_STREQ(quote("after free"), "'after free'");
  EXPECT_STREQ(quote_n(2, "two"), "'two'");
  quotearg_free();
}

TEST(QuoteargTest, SlotWrappers) {
  // Set once and checked after the last wrapper, so a change of errno by any call in between shows
  // up at the end.
  errno = ENOENT;
  EXPECT_STREQ(quotearg_mem("a\0b", 3), "ab");  // NULs dropped in slots
  EXPECT_STREQ(quotearg_n_mem(2, "a\0b", 3), "ab");
  EXPECT_STREQ(quotearg_n(2, "x y"), "x y");
  EXPECT_STREQ(quotearg_style(c_quoting_style, "q"), "\"q\"");
  // The escape style can spell a NUL as \0, so nothing is dropped. The shell-always style on the
  // next line has no such spelling and loses the byte.
  EXPECT_STREQ(quotearg_style_mem(escape_quoting_style, "a\0b", 3), "a\\0b");
  EXPECT_STREQ(quotearg_n_style_mem(1, shell_always_quoting_style, "a\0b", 3), "'ab'");
  EXPECT_STREQ(quotearg_colon("a:b"), "a:b");  // the literal style ignores the set
  EXPECT_STREQ(quotearg_colon_mem("a:b", 1), "a");
  EXPECT_STREQ(quotearg_char("a b", ' '), "a b");
  EXPECT_STREQ(quotearg_char_mem("a b", 3, ' '), "a b");
  // The same added colon acts differently by style: in the shell style it forces the enclosing
  // quotes, in the escape style it gets a backslash.
  EXPECT_STREQ(quotearg_n_style_colon(1, shell_quoting_style, "a:b"), "'a:b'");
  EXPECT_STREQ(quotearg_n_style_colon(1, escape_quoting_style, "a:b"), "a\\:b");
  EXPECT_STREQ(quotearg_custom("<", ">", "x"), "<x>");
  EXPECT_STREQ(quotearg_custom_mem("<", ">", "xy", 1), "<x>");
  EXPECT_STREQ(quotearg_n_custom(4, "(", ")", "a)b"), "(a\\)b)");
  EXPECT_STREQ(quotearg_n_custom_mem(4, "(", ")", "ab", 1), "(a)");
  EXPECT_STREQ(quote_mem("abc", 2), "'ab'");
  EXPECT_STREQ(quote_n_mem(3, "abc", 1), "'a'");
  EXPECT_STREQ(quotearg_n_options(1, "a\0b", 3, nullptr), "ab");  // null means the defaults
  EXPECT_EQ(errno, ENOENT);
}

TEST(QuoteargTest, LocaleQuotesFollowCharacterSet) {
  {
    LocaleScope locale(true);
    ASSERT_TRUE(locale.ok());
    EXPECT_EQ(std::string(quote("abc")), std::string(lq) + "abc" + rq);
  }
  // Runs after the scope has closed. The same call now gives plain apostrophes, so the marks must
  // follow the locale at the time of the call and not the one first seen.
  EXPECT_STREQ(quote("abc"), "'abc'");
}

// A translation of the two marks wins over the character set, and is looked up afresh when the
// catalogue binding changes.
TEST(QuoteargTest, TranslatedMarks) {
  // The process id keeps test processes that run at the same time out of each other's directories.
  std::filesystem::path const dir = std::filesystem::temp_directory_path() /
                                    ("quotearg_marks_" + std::to_string(getpid()));
  // gettext looks for language/LC_MESSAGES/domain.mo under the bound directory, and a search for
  // de_DE.UTF-8 falls back to plain de.
  std::filesystem::create_directories(dir / "de" / "LC_MESSAGES");
  // The stream is a temporary that is destroyed at the end of this statement, so the file is
  // flushed and closed before msgfmt reads it. The entry with the empty msgid is the catalogue
  // header, which declares the character set of the two translated marks.
  std::ofstream(dir / "marks.po")
      << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
      << "msgid \"`\"\nmsgstr \"\xc2\xbb\"\n\nmsgid \"'\"\nmsgstr \"\xc2\xab\"\n";
  // Joined with && so that a failure of either tool gives a non-zero status and leads to the skip
  // below.
  std::string const build =
      "msgfmt -o " + (dir / "de" / "LC_MESSAGES" / "tessu.mo").string() + " " +
      (dir / "marks.po").string() + " 2>/dev/null && localedef -i de_DE -f UTF-8 " +
      (dir / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
  if (system(build.c_str()) != 0) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "msgfmt or localedef is missing";
  }
  // glibc searches LOCPATH for compiled locales, so it has to be set before setlocale can find the
  // de_DE.UTF-8 built above.
  setenv("LOCPATH", dir.c_str(), 1);
  bindtextdomain("tessu", dir.c_str());
  ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  // The literal is split because a hex escape takes every hex digit that follows: a, b and c are
  // hex digits and would be swallowed by \xbb.
  EXPECT_STREQ(quote("abc"), "\xc2\xbb" "abc\xc2\xab");
  // No catalogue exists under this path, so the lookup finds no translation. The locale is still
  // UTF-8, which brings back the curly marks.
  bindtextdomain("tessu", (dir / "nowhere").c_str());
  EXPECT_EQ(std::string(quote("abc")), std::string(lq) + "abc" + rq);
  setlocale(LC_ALL, "C");
  EXPECT_STREQ(quote("abc"), "'abc'");
  unsetenv("LOCPATH");
  std::filesystem::remove_all(dir);
}

// EXPECT_DEATH runs its statement in a child process, so the abort does not end the test program.
// The empty pattern accepts whatever the child prints.
TEST(QuoteargDeathTest, ProgrammingErrorsAbort) {
  EXPECT_DEATH(quotearg_n(-1, "x"), "");
  EXPECT_DEATH(quotearg_n_style(0, custom_quoting_style, "x"), "");
  quoting_options o{};
  EXPECT_DEATH(set_custom_quoting(&o, nullptr, ">"), "");
  EXPECT_DEATH(set_custom_quoting(&o, "<", nullptr), "");
  quoting_options bad{};
  bad.style = static_cast<quoting_style>(99);
  EXPECT_DEATH(quotearg_buffer(nullptr, 0, "x", 1, &bad), "");
}

// Random strings over the bytes every style treats specially.
std::vector<std::string> random_inputs(size_t count, bool with_nul) {
  // The NUL piece must stay last, because kinds leaves it out by dropping the final entry: 21
  // pieces with it, 20 without. The lone \xe2 begins a three-byte UTF-8 sequence, so random
  // neighbours produce incomplete and invalid ones.
  static char const *const pieces[] = {"'", "\\", "\"", "$", " ", "\x01", "\xff", "\xc3\xa9",
                                       "a", "{", "~", "#", "?", "\n", "\xe2\x80\x99", "\xe2",
                                       "!", "`", "\x7f", "=", "\0"};
  size_t const kinds = sizeof pieces / sizeof *pieces - (with_nul ? 0 : 1);
  // The fixed seed makes each call return the same strings for the same arguments, so a failure
  // can be repeated.
  std::mt19937 gen(12345);
  std::vector<std::string> out;
  for (size_t k = 0; k < count; ++k) {
    std::string text;
    // Draws 0 to 8 pieces, so empty strings occur as well.
    for (size_t n = gen() % 9; n > 0; --n) {
      char const *piece = pieces[gen() % kinds];
      // strlen of the NUL piece is 0 and would append nothing, so a piece that starts with NUL is
      // given length 1.
      text.append(piece, *piece ? strlen(piece) : 1);
    }
    out.push_back(text);
  }
  return out;
}

// The measuring call must agree with the storing call: callers size their buffers by it.
TEST(QuoteargTest, MeasureAgreesWithStore) {
  for (bool utf8 : {false, true}) {
    LocaleScope locale(utf8);
    // Stops before the custom style, which would need a pair of quotes that this loop does not
    // supply.
    for (int style = 0; style < custom_quoting_style; ++style)
      for (int flags : {0, QA_ELIDE_NULL_BYTES | QA_SPLIT_TRIGRAPHS, int{QA_ELIDE_OUTER_QUOTES}}) {
        quoting_options o{};
        o.style = static_cast<quoting_style>(style);
        o.flags = flags;
        for (std::string const &in : random_inputs(400, true)) {
          size_t const measured = quotearg_buffer(nullptr, 0, in.data(), in.size(), &o);
          std::vector<char> buf(measured + 16, '\x5a');
          // The engine is told of measured + 1 bytes, just enough for the form and its NUL. The
          // other 15 are guard bytes, and the first of them is checked below.
          size_t const stored = quotearg_buffer(buf.data(), measured + 1, in.data(), in.size(), &o);
          ASSERT_EQ(measured, stored) << quoting_style_args[style] << " flags " << flags;
          ASSERT_EQ(buf[measured], '\0') << quoting_style_args[style] << " flags " << flags;
          ASSERT_EQ(buf[measured + 1], '\x5a');
        }
      }
  }
}

// Reads every word back through a real shell and compares the bytes.
class ShellRoundTrip {
 public:
  // Passes the already quoted words to printf in a script and returns what the shell understood
  // them to be. Setup failures return an empty list, which the caller notices by the count.
  static std::vector<std::string> run(std::string const &shell,
                                      std::vector<std::string> const &words) {
    // mkstemp replaces the six X characters in place, so this has to be a writable array.
    char path[] = "/tmp/quotearg_test_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return {};
    // The shell's printf repeats its format for each argument, so every word comes out followed by
    // a NUL. That is the one byte a shell word cannot contain, which makes it an unambiguous
    // separator.
    std::string script = "printf '%s\\0'";
    for (auto const &w : words) script += " " + w;
    script += "\n";
    if (write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) {
      close(fd);
      return {};
    }
    close(fd);
    // The shell runs in the C locale whatever locale the words were quoted in, so results made
    // under UTF-8 must also be read back correctly byte by byte.
    std::string command = "LC_ALL=C " + shell + " " + path;
    FILE *p = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (p) pclose(p);
    // Comes after pclose, which waits for the shell, so the script is not removed before the shell
    // has opened it.
    unlink(path);
    std::vector<std::string> result;
    size_t start = 0;
    // Splits at each NUL and keeps empty pieces: the output a, NUL, NUL gives "a" and "". Bytes
    // after the last NUL are not returned.
    for (size_t k = 0; k < out.size(); ++k)
      if (out[k] == '\0') {
        result.push_back(out.substr(start, k - start));
        start = k + 1;
      }
    return result;
  }
};

TEST(QuoteargTest, ShellStylesRoundTripThroughShells) {
  std::vector<std::string> inputs = {
      "", "'", "''", "it's", "it's\x01", "a'b'c", "a b", "\\", "a\\'b", "{", "}", "{}", "~x",
      "#x", "a\nb", "$HOME", "`x`", "!x", "-n", "a\x01\x02z", "\xe2\x80\x98x\xe2\x80\x99",
      "\xc3\xa9'\x01", "x\x7f'y", "\xff\xfe", "a\xe2\x80", "?*[a]"};
  // Adds each single byte from 1 to 255. Zero is left out, as are NULs in the random strings,
  // because the words are passed on as C strings.
  for (int c = 1; c < 256; ++c) inputs.push_back(std::string(1, static_cast<char>(c)));
  for (std::string const &in : random_inputs(500, false)) inputs.push_back(in);

  struct Style {
    quoting_style style;
    char const *shell;
  };
  // The escape styles are tried with bash alone, since they emit $'...', which not every /bin/sh
  // understands.
  Style const styles[] = {{shell_quoting_style, "/bin/sh"},
                          {shell_always_quoting_style, "/bin/sh"},
                          {shell_quoting_style, "bash"},
                          {shell_always_quoting_style, "bash"},
                          {shell_escape_quoting_style, "bash"},
                          {shell_escape_always_quoting_style, "bash"}};
  if (system("bash -c true") != 0) GTEST_SKIP() << "bash is not available";
  for (bool utf8 : {false, true}) {
    LocaleScope locale(utf8);
    ASSERT_TRUE(locale.ok());
    for (Style const &s : styles) {
      std::vector<std::string> words;
      // Storing the result in a std::string copies it at once. The next call overwrites slot 0, so
      // collecting the returned pointers would leave them all showing the last word.
      for (auto const &in : inputs) words.push_back(quotearg_n_style(0, s.style, in.c_str()));
      std::vector<std::string> back = ShellRoundTrip::run(s.shell, words);
      // Checked first because a badly quoted word can split in two, merge with its neighbour or
      // stop the script, and comparing by index would then pair the wrong strings or run past the
      // end of back.
      ASSERT_EQ(back.size(), inputs.size())
          << s.shell << " style " << quoting_style_args[s.style] << " utf8 " << utf8;
      for (size_t k = 0; k < inputs.size(); ++k)
        EXPECT_EQ(back[k], inputs[k]) << s.shell << " style " << quoting_style_args[s.style]
                                      << " utf8 " << utf8 << " quoted as " << words[k];
    }
  }
}

}  // namespace
}  // namespace tessu
