// Quoting of arbitrary bytes in every style, flag set, locale and buffer size.
//
// Input layout: style, flags and mode, small buffer size, set size and its members, then the
// text to quote. Properties: the measured length is what a large buffer receives; a small
// buffer gets a prefix and nothing past its end; the heap and slot forms agree with the buffer
// form; errno is kept; and the quoted text reads back as the input: as shell words for the
// shell styles, as a C string literal for the c styles, byte for byte for the literal style.
#include <errno.h>
#include <locale.h>
#include <string.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "lib/quotearg.h"

using namespace tessu;

namespace {

struct quote_pair {
  char const *left;
  char const *right;
};

// Custom quotes: multibyte marks, an empty pair, a closing quote that begins with a byte the
// engine otherwise copies in bulk (']'), and pairs longer than one byte.
constexpr quote_pair custom_pairs[] = {
    {"<<", ">>"}, {"\xc2\xab", "\xc2\xbb"}, {"", ""},   {"[", "]"},
    {"'", "'"},   {"\"", "\""},             {"`", "'"}, {"{{", "}}"},
};

bool is_octal(char c) { return '0' <= c && c <= '7'; }

// One backslash escape of a C string literal starting after the backslash at s[i]; appends the
// byte to out and returns the index past the escape, or nothing when the text ends there.
std::optional<size_t> c_escape(std::string const &s, size_t i, std::string &out) {
  if (i >= s.size()) return std::nullopt;
  char c = s[i];
  if (is_octal(c)) {
    unsigned v = 0;
    size_t j = i;
    while (j < s.size() && j < i + 3 && is_octal(s[j])) v = v * 8 + (s[j++] - '0');
    if (v > 0xff) return std::nullopt;
    out += static_cast<char>(v);
    return j;
  }
  switch (c) {
    case 'a': out += '\a'; break;
    case 'b': out += '\b'; break;
    case 'f': out += '\f'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    case 't': out += '\t'; break;
    case 'v': out += '\v'; break;
    default: out += c; break;  // \\ \" \' \? and escaped punctuation of the set
  }
  return i + 1;
}

// The bytes a backslash-escaped body stands for. With `adjacent_literals` a bare pair of
// double quotes is the seam between two adjacent string literals (as the trigraph split
// writes them); any other bare double quote makes the body unreadable.
std::optional<std::string> decode_escaped(std::string const &s, bool adjacent_literals) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\\') {
      auto next = c_escape(s, i + 1, out);
      if (!next) return std::nullopt;
      i = *next;
    } else if (c == '"' && adjacent_literals) {
      if (i + 1 >= s.size() || s[i + 1] != '"') return std::nullopt;
      i += 2;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Reads the quoted text as one POSIX shell word: unquoted bytes, '...', $'...' and "..." runs.
// Fails when an unquoted byte would mean something to the shell; `positional` adds the rules
// for a word's first byte and for a word that is a lone brace.
std::optional<std::string> decode_shell_word(std::string const &s, bool positional,
                                             std::string &why) {
  std::string out;
  size_t i = 0;
  if (positional && (s == "{" || s == "}")) {
    why = "lone brace unquoted";
    return std::nullopt;
  }
  while (i < s.size()) {
    char c = s[i];
    if (c == '\'') {
      size_t end = s.find('\'', i + 1);
      if (end == std::string::npos) {
        why = "unterminated single quotes";
        return std::nullopt;
      }
      out.append(s, i + 1, end - i - 1);
      i = end + 1;
    } else if (c == '$' && i + 1 < s.size() && s[i + 1] == '\'') {
      i += 2;
      for (;;) {
        if (i >= s.size()) {
          why = "unterminated $'...'";
          return std::nullopt;
        }
        if (s[i] == '\'') break;
        if (s[i] == '\\') {
          auto next = c_escape(s, i + 1, out);
          if (!next) {
            why = "bad escape in $'...'";
            return std::nullopt;
          }
          i = *next;
        } else {
          out += s[i++];
        }
      }
      ++i;
    } else if (c == '"') {
      ++i;
      for (;;) {
        if (i >= s.size()) {
          why = "unterminated double quotes";
          return std::nullopt;
        }
        if (s[i] == '"') break;
        if (s[i] == '$' || s[i] == '`') {
          why = "expansion inside double quotes";
          return std::nullopt;
        }
        if (s[i] == '\\' && i + 1 < s.size() && strchr("$`\"\\\n", s[i + 1])) ++i;
        out += s[i++];
      }
      ++i;
    } else if (c == '\\' && i + 1 < s.size() && s[i + 1] == '\'') {
      out += '\'';  // the apostrophe between two quoted runs: '\''
      i += 2;
    } else {
      if (strchr("\t\n\r !\"$&()*;<=>?[\\^`|", c) && c != '\0') {
        why = "shell metacharacter unquoted at " + std::to_string(i);
        return std::nullopt;
      }
      if (positional && (c == '#' || c == '~') && i == 0) {
        why = "word begins with an unquoted # or ~";
        return std::nullopt;
      }
      out += c;
      ++i;
    }
  }
  return out;
}

bool set_has_alnum(uint32_t const *set) {
  for (int c = 0; c < 256; c++)
    if (((set[c / 32] >> (c % 32)) & 1) && (('0' <= c && c <= '9') || ('a' <= c && c <= 'z') ||
                                            ('A' <= c && c <= 'Z')))
      return true;
  return false;
}

bool set_empty(uint32_t const *set) {
  for (int w = 0; w < 8; w++)
    if (set[w]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
  fuzz::Input in(data, size);
  quoting_options o{};
  o.style = static_cast<quoting_style>(in.byte() % 11);
  uint8_t const mode = in.byte();
  o.flags = mode & 7;
  bool const nul_terminated = mode & 8;
  bool const utf8 = mode & 16;
  quote_pair const pair = custom_pairs[(mode >> 5) & 7];
  if (o.style == custom_quoting_style) {
    o.left_quote = pair.left;
    o.right_quote = pair.right;
  }
  size_t const small_request = in.byte();
  int const set_members = in.byte() % 8;
  for (int k = 0; k < set_members; k++) set_char_quoting(&o, static_cast<char>(in.byte()), 1);
  std::string arg = in.rest();
  if (nul_terminated) arg = std::string(arg.c_str());  // the engine stops at the first NUL
  size_t const argsize = nul_terminated ? SIZE_MAX : arg.size();

  setlocale(LC_ALL, utf8 ? "C.UTF-8" : "C");
  std::string const context = "style " + std::to_string(o.style) + " flags " +
                              std::to_string(o.flags) + (utf8 ? " utf8" : " C") +
                              (nul_terminated ? " nul-terminated" : "") + " arg " +
                              fuzz::show(arg);

  errno = 4242;
  size_t const len = quotearg_buffer(nullptr, 0, arg.c_str(), argsize, &o);
  FUZZ_CHECK(errno == 4242, context);

  // Exactly room for the result and its NUL: any stray write lands outside the allocation.
  std::vector<char> full(len + 1, '\x7f');
  FUZZ_CHECK(quotearg_buffer(full.data(), full.size(), arg.c_str(), argsize, &o) == len, context);
  FUZZ_CHECK(full[len] == '\0', context);
  std::string const quoted(full.data(), len);
  std::string const shown = context + " quoted " + fuzz::show(quoted);

  // A buffer of at most the result's length: a prefix, no NUL unless it fits, nothing past it.
  size_t const small = small_request % (len + 1);
  {
    std::vector<char> cut(small + 1, '\x7f');
    char *buf = small ? cut.data() + 1 : cut.data();
    FUZZ_CHECK(quotearg_buffer(buf, small, arg.c_str(), argsize, &o) == len, shown);
    FUZZ_CHECK(memcmp(buf, quoted.data(), small) == 0, shown);
    if (small == 0) FUZZ_CHECK(cut[0] == '\x7f', shown);
    if (small) {
      // Move the cut copy to the start of an exact allocation so overruns are caught too.
      std::vector<char> exact(small);
      quotearg_buffer(exact.data(), small, arg.c_str(), argsize, &o);
      FUZZ_CHECK(memcmp(exact.data(), quoted.data(), small) == 0, shown);
    }
  }

  size_t alloc_len = 0;
  char *heap = quotearg_alloc_mem(arg.c_str(), argsize, &alloc_len, &o);
  FUZZ_CHECK(alloc_len == len && memcmp(heap, quoted.data(), len) == 0 && heap[len] == '\0',
             shown);
  free(heap);

  // Slots drop NUL bytes where the style allows: compare with the buffer form so flagged.
  {
    quoting_options elided = o;
    elided.flags |= QA_ELIDE_NULL_BYTES;
    size_t const elen = quotearg_buffer(nullptr, 0, arg.c_str(), argsize, &elided);
    std::vector<char> ebuf(elen + 1);
    quotearg_buffer(ebuf.data(), ebuf.size(), arg.c_str(), argsize, &elided);
    int const slot = small_request & 3;
    char const *val = quotearg_n_options(slot, arg.c_str(), argsize, &o);
    FUZZ_CHECK(memcmp(val, ebuf.data(), elen + 1) == 0, shown);
    FUZZ_CHECK(errno == 4242, shown);
  }

  bool const elide_nul = o.flags & QA_ELIDE_NULL_BYTES;
  std::string without_nul;
  for (char c : arg)
    if (c) without_nul += c;

  switch (o.style) {
    case literal_quoting_style:
      FUZZ_CHECK(quoted == (elide_nul ? without_nul : arg), shown);
      break;

    case shell_quoting_style:
    case shell_always_quoting_style:
    case shell_escape_quoting_style:
    case shell_escape_always_quoting_style: {
      // shell-escape-always asked to elide its quotes starts out as plain shell style.
      bool const escapes = o.style == shell_escape_quoting_style ||
                           (o.style == shell_escape_always_quoting_style &&
                            !(o.flags & QA_ELIDE_OUTER_QUOTES));
      if (escapes)
        for (unsigned char c : quoted) FUZZ_CHECK(c >= 0x20 && c != 0x7f, shown);
      // The always styles may fall back to a c-style form that applies the set with
      // backslashes inside double quotes, which the shell keeps: no read-back then.
      bool const always = o.style == shell_always_quoting_style ||
                          o.style == shell_escape_always_quoting_style;
      if (always && !(o.flags & QA_ELIDE_OUTER_QUOTES) && !set_empty(o.quote_these_too)) break;
      // Dropped NUL bytes leave an input that may take that c-style form, which shows the
      // NUL bytes again as \0 escapes (the c style escapes rather than drops them).
      if (!escapes && elide_nul && without_nul.size() != arg.size() && !quoted.empty() &&
          quoted[0] == '"')
        break;
      // The engine judges a leading # or ~ and a lone brace by their place in the input, so
      // NUL bytes dropped in front of them or beside them leave them unquoted.
      bool const dropped = !escapes && elide_nul && without_nul.size() != arg.size();
      std::string why;
      auto word = decode_shell_word(quoted, !dropped, why);
      FUZZ_CHECK(word.has_value(), shown + " (" + why + ")");
      std::string const expected = !escapes && elide_nul ? without_nul : arg;
      FUZZ_CHECK(*word == expected, shown + " reads back as " + fuzz::show(*word));
      break;
    }

    case c_quoting_style:
    case c_maybe_quoting_style:
    case escape_quoting_style: {
      if (set_has_alnum(o.quote_these_too)) break;  // \n from a set 'n' is not the byte n
      std::optional<std::string> text;
      if (o.style == escape_quoting_style) {
        text = decode_escaped(quoted, false);
      } else if (!quoted.empty() && quoted[0] == '"') {
        FUZZ_CHECK(quoted.size() >= 2 && quoted.back() == '"', shown);
        text = decode_escaped(quoted.substr(1, quoted.size() - 2), true);
      } else {
        // Only the elided form may go without quotes, and then nothing in it is escaped.
        FUZZ_CHECK(o.style == c_maybe_quoting_style || (o.flags & QA_ELIDE_OUTER_QUOTES), shown);
        text = quoted;
      }
      FUZZ_CHECK(text.has_value(), shown);
      FUZZ_CHECK(*text == arg, shown + " reads back as " + fuzz::show(*text));
      break;
    }

    case locale_quoting_style:
    case clocale_quoting_style:
    case custom_quoting_style: {
      if (set_has_alnum(o.quote_these_too) || (o.flags & QA_ELIDE_OUTER_QUOTES)) break;
      std::string left, right;
      if (o.style == custom_quoting_style) {
        left = pair.left;
        right = pair.right;
      } else if (utf8) {
        left = "\xe2\x80\x98";
        right = "\xe2\x80\x99";
      } else {
        left = right = o.style == clocale_quoting_style ? "\"" : "'";
      }
      FUZZ_CHECK(quoted.size() >= left.size() + right.size() &&
                     quoted.compare(0, left.size(), left) == 0 &&
                     quoted.compare(quoted.size() - right.size(), right.size(), right) == 0,
                 shown);
      auto text = decode_escaped(
          quoted.substr(left.size(), quoted.size() - left.size() - right.size()), false);
      FUZZ_CHECK(text.has_value(), shown);
      FUZZ_CHECK(*text == arg, shown + " reads back as " + fuzz::show(*text));
      // The closing quote never shows up unescaped inside the body.
      if (!right.empty()) {
        std::string body = quoted.substr(left.size(), quoted.size() - left.size() - right.size());
        for (size_t p = body.find(right); p != std::string::npos; p = body.find(right, p + 1))
          FUZZ_CHECK(p > 0 && body[p - 1] == '\\', shown);
      }
      break;
    }
  }
  return 0;
}
