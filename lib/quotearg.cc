/*
 * Turns byte strings into quoted text for shells, C source or messages, in a style chosen by an
 * options record. One core routine does the quoting: it writes what fits and returns the full
 * length, so callers can measure first and store afterwards. The public functions around it pick
 * the options and the destination, which is the caller's buffer, a fresh allocation or a numbered
 * slot that later calls reuse. A null options pointer selects the process-wide defaults. The slots
 * are process-wide too, so a slot's result lasts only until that slot is used again or the slots
 * are freed.
 */
#include "lib/quotearg.h"

#include <ctype.h>
#include <errno.h>
#include <langinfo.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <wchar.h>
#include <wctype.h>

#include <array>
#include <string_view>

#include "lib/gettext.h"
#include "lib/xalloc.h"

namespace tessu {

// Entry k names the style in entry k of quoting_style_vals, so the two arrays must be edited
// together. The null ends the names; the custom style has none because it also needs its two
// marks.
char const *const quoting_style_args[] = {
    "literal", "shell", "shell-always", "shell-escape", "shell-escape-always",
    "c",       "c-maybe", "escape",     "locale",       "clocale",
    nullptr};

enum quoting_style const quoting_style_vals[] = {
    literal_quoting_style, shell_quoting_style, shell_always_quoting_style,
    shell_escape_quoting_style, shell_escape_always_quoting_style, c_quoting_style,
    c_maybe_quoting_style, escape_quoting_style, locale_quoting_style, clocale_quoting_style};

// The marks can stay null because the locale style looks its own up on each call.
struct quoting_options quote_quoting_options = {locale_quoting_style, 0, {0}, nullptr, nullptr};

namespace {

// Stands in wherever a caller passes null options. Static storage starts it zeroed, so it has no
// flags, no extra characters and no custom marks until a setter changes it.
struct quoting_options default_quoting_options;

// Bytes that need no quoting in any style and at any position.
constexpr std::array<bool, 256> harmless_bytes = [] {
  // NUL must stay out of this table, since the scan of a terminated string relies on it to stop.
  // The long case list in the quoting loop names the same bytes.
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("%+,-./0123456789:]_")) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  return table;
}();

// The set is 256 bits in eight words. For ':' (58) this tests bit 26 of word 1.
inline bool in_set(uint32_t const *set, unsigned char c) { return (set[c / 32] >> (c % 32)) & 1; }

// The opening (msgid "`") or closing (msgid "'") quotation mark of the locale styles.
char const *lookup_quote(char const *msgid, enum quoting_style s) {
  char const *translation = _(msgid);
  // gettext returns the very pointer it was given when it has no translation, so comparing
  // addresses is enough.
  if (translation != msgid) return translation;

  char const *charset = nl_langinfo(CODESET);
  if (strcasecmp(charset, "UTF-8") == 0) return msgid[0] == '`' ? "\xe2\x80\x98" : "\xe2\x80\x99";
  if (strcasecmp(charset, "GB18030") == 0) return msgid[0] == '`' ? "\xa1\xae" : "\xa1\xaf";
  // With no translation and no known charset, the clocale style falls back to "x" and the other
  // locale style to 'x'.
  return s == clocale_quoting_style ? "\"" : "'";
}

#ifdef __GLIBC__
// Changes whenever the C library switches a locale category, binds a text domain or loads a
// catalogue: exactly the events after which the marks must be looked up again.
extern "C" int _nl_msg_cat_cntr;
#endif

// Both pointers are borrowed from string literals or from gettext, so nothing here frees them.
struct quote_marks {
  char const *open;
  char const *close;
};

// The two marks of a locale style. Two catalogue lookups cost several hundred nanoseconds
// (measured with bench/quotearg_bench), more than quoting a whole name, so the answer is kept
// until the locale or the catalogues change.
quote_marks gettext_quotes(enum quoting_style s) {
#ifdef __GLIBC__
  // One entry per locale style, since the two can fall back to different marks. A stamp of -1
  // means the entry is not filled yet.
  struct cached {
    int stamp;
    quote_marks marks;
  };
  static cached cache[2] = {{-1, {}}, {-1, {}}};
  cached &slot = cache[s == clocale_quoting_style];
  if (slot.stamp != -1 && slot.stamp == _nl_msg_cat_cntr) return slot.marks;
  slot.marks = {lookup_quote("`", s), lookup_quote("'", s)};
  // Read after the lookups, so a catalogue that they load themselves does not make this entry look
  // stale on the next call.
  slot.stamp = _nl_msg_cat_cntr;
  return slot.marks;
#else
  return {lookup_quote("`", s), lookup_quote("'", s)};
#endif
}

// End of the run of harmless bytes, outside the set, that starts at j.
inline size_t harmless_run_end(char const *arg, size_t j, size_t argsize, uint32_t const *set) {
  // The unsigned view matters: a plain char may be negative and would index before the table.
  auto const *p = reinterpret_cast<unsigned char const *>(arg);
  if (argsize == SIZE_MAX) {
    // The terminating NUL is not harmless, so it ends the run by itself.
    if (!set)
      while (harmless_bytes[p[j]]) ++j;
    else
      while (harmless_bytes[p[j]] && !in_set(set, p[j])) ++j;
  } else {
    while (j < argsize && harmless_bytes[p[j]] && !(set && in_set(set, p[j]))) ++j;
  }
  return j;
}

// The literal style passes every byte but, when asked, NULs.
size_t copy_literally(char *buffer, size_t buffersize, char const *arg, size_t argsize,
                      bool elide_nul) {
  // Throughout, an argsize of SIZE_MAX means that arg ends at its first NUL.
  if (argsize == SIZE_MAX) argsize = strlen(arg);
  size_t len = 0;
  auto store_text = [&](char const *text, size_t n) {
    // Copies only the part that fits but counts it whole. With a buffer of 4, "abcdef" stores
    // "abcd" and gives length 6, which tells the caller that the text was cut.
    if (len < buffersize) memcpy(buffer + len, text, n < buffersize - len ? n : buffersize - len);
    len += n;
  };
  if (!elide_nul) {
    store_text(arg, argsize);
  } else {
    // Copies the stretches between NULs: the three bytes a, NUL, b come out as "ab" with length 2.
    char const *end = arg + argsize;
    for (char const *p = arg; p < end;) {
      auto const *nul = static_cast<char const *>(memchr(p, '\0', static_cast<size_t>(end - p)));
      char const *stop = nul ? nul : end;
      store_text(p, static_cast<size_t>(stop - p));
      p = stop + 1;
    }
  }
  // A result that fills or exceeds the buffer gets no terminator.
  if (len < buffersize) buffer[len] = '\0';
  return len;
}

// Quotes arg into buffer as the quoting options say and returns the length of the whole
// quoted form. The loop below is a state machine over byte classes; runs of harmless bytes
// are copied in bulk, since names made of nothing else are the lister's common case.
// Benchmark (bench/quotearg_bench) before changing the run copy.
size_t quotearg_buffer_restyled(char *buffer, size_t buffersize, char const *arg,
                                size_t argsize, enum quoting_style style, int flags,
                                uint32_t const *quote_these_too, char const *left_quote,
                                char const *right_quote) {
  size_t i;
  // Counts the full quoted form, including bytes beyond buffersize that are not stored.
  size_t len = 0;
  // Holds the caller's buffer size while buffersize is set to 0 for measuring; otherwise it is 0.
  size_t orig_buffersize = 0;
  char const *quote_string = nullptr;
  size_t quote_string_len = 0;
  bool backslash_escapes = false;
  bool elide_outer_quotes = (flags & QA_ELIDE_OUTER_QUOTES) != 0;
  // True while a $'...' section is open in shell output and still has to be closed before ordinary
  // text.
  bool pending_shell_escape_end = false;
  bool encountered_single_quote = false;
  // Stays true while the bytes seen mean the same inside C and shell double quotes, which allows
  // "it's" in place of 'it'\''s'.
  bool all_c_and_shell_quote_compat = true;
  bool escaping = false;
  bool set_applies;
  bool bulk_ok;

  if (style == literal_quoting_style)
    return copy_literally(buffer, buffersize, arg, argsize, flags & QA_ELIDE_NULL_BYTES);
  // An empty set is no set; dropping it spares the per-byte test.
  if (quote_these_too) {
    uint32_t any = 0;
    for (int w = 0; w < 8; ++w) any |= quote_these_too[w];
    if (!any) quote_these_too = nullptr;
  }
  // The common case of the styles that quote only when needed: a name of harmless bytes only
  // comes out as it is. The full pass below gives the same bytes at twice the cost.
  if (!quote_these_too &&
      (style == shell_quoting_style || style == shell_escape_quoting_style ||
       style == c_maybe_quoting_style || style == escape_quoting_style)) {
    // The scan must reach the very end of the argument to count. An empty argument is left to the
    // full pass, because the shell styles have to show it as ''.
    size_t const n = harmless_run_end(arg, 0, argsize, nullptr);
    if (n > 0 && (argsize == SIZE_MAX ? arg[n] == '\0' : n == argsize)) {
      if (buffersize) memcpy(buffer, arg, n < buffersize ? n : buffersize);
      if (n < buffersize) buffer[n] = '\0';
      return n;
    }
  }

  auto store = [&](char byte) {
    if (len < buffersize) buffer[len] = byte;
    ++len;
  };
  auto store_text = [&](char const *text, size_t n) {
    if (len < buffersize) memcpy(buffer + len, text, n < buffersize - len ? n : buffersize - len);
    len += n;
  };
  // Callers first divert to force_outer_quoting_style when outer quotes are elided.
  auto begin_escape = [&] {
    escaping = true;
    // Backslash escapes do not work in plain single quotes, so this closes them and opens $'. With
    // the shell-escape style, a newline between a and b gives 'a'$'\n''b'.
    if (style == shell_always_quoting_style && !pending_shell_escape_end) {
      store('\'');
      store('$');
      store('\'');
      pending_shell_escape_end = true;
    }
    store('\\');
  };
  auto end_escape = [&] {
    // Does nothing while the current byte is itself escaped, so neighbouring escapes share one
    // $'...' section. Otherwise the first quote closes that section and the second reopens plain
    // quotes.
    if (pending_shell_escape_end && !escaping) {
      store('\'');
      store('\'');
      pending_shell_escape_end = false;
    }
  };
  // The loop may replace SIZE_MAX by the real length halfway through. Both tests stop at the same
  // place, so the switch is harmless.
  auto at_end = [&](size_t j) { return argsize == SIZE_MAX ? arg[j] == '\0' : j == argsize; };

// Reached again when a measuring pass is followed by the storing one. By then style is
// shell_always_quoting_style, and backslash_escapes keeps the value from the first pass.
process_input:
  switch (style) {
    case c_maybe_quoting_style:
      // Tries C quoting without the outer quotes; the first byte that needs them restarts the job
      // with the quotes on.
      style = c_quoting_style;
      elide_outer_quotes = true;
      [[fallthrough]];
    case c_quoting_style:
      if (!elide_outer_quotes) store('"');
      backslash_escapes = true;
      quote_string = "\"";
      quote_string_len = 1;
      break;

    case escape_quoting_style:
      backslash_escapes = true;
      // This style has no outer quotes to fall back on, so clearing the flag keeps it from jumping
      // to force_outer_quoting_style.
      elide_outer_quotes = false;
      break;

    case locale_quoting_style:
    case clocale_quoting_style:
    case custom_quoting_style:
      if (style != custom_quoting_style) {
        quote_marks const marks = gettext_quotes(style);
        left_quote = marks.open;
        right_quote = marks.close;
      }
      if (!elide_outer_quotes) store_text(left_quote, strlen(left_quote));
      backslash_escapes = true;
      // Remembering the closing mark lets the loop put a backslash before any copy of it inside
      // the text.
      quote_string = right_quote;
      quote_string_len = strlen(quote_string);
      break;

    case shell_escape_quoting_style:
      backslash_escapes = true;
      [[fallthrough]];
    case shell_quoting_style:
      elide_outer_quotes = true;
      [[fallthrough]];
    case shell_escape_always_quoting_style:
      // The plain shell style falls in here with elide_outer_quotes already true and so gains no
      // escapes. The shell-escape style has set them above.
      if (!elide_outer_quotes) backslash_escapes = true;
      [[fallthrough]];
    case shell_always_quoting_style:
      // From here on the shell styles share one value and differ only in backslash_escapes and
      // elide_outer_quotes.
      style = shell_always_quoting_style;
      if (!elide_outer_quotes) store('\'');
      quote_string = "'";
      quote_string_len = 1;
      break;

    case literal_quoting_style:
      elide_outer_quotes = false;
      break;

    default:
      abort();
  }

  // The set matters only where a listed byte can be acted on, by a backslash or by adding outer
  // quotes. Shell output that is already quoted ignores it.
  set_applies = quote_these_too &&
                ((backslash_escapes && style != shell_always_quoting_style) || elide_outer_quotes);
  // A closing quote that begins with a harmless byte must be caught byte by byte.
  bulk_ok = !(quote_string_len && harmless_bytes[static_cast<unsigned char>(quote_string[0])]);

  for (i = 0; !at_end(i); i++) {
    unsigned char c;
    unsigned char esc;
    bool is_right_quote = false;
    bool c_and_shell_quote_compat = false;
    escaping = false;

    // Looks for the closing mark in the text. For a mark longer than one byte the real length is
    // taken first, so that memcmp does not read past the terminator.
    if (backslash_escapes && style != shell_always_quoting_style && quote_string_len &&
        (i + quote_string_len <=
         (argsize == SIZE_MAX && 1 < quote_string_len ? (argsize = strlen(arg)) : argsize)) &&
        memcmp(arg + i, quote_string, quote_string_len) == 0) {
      if (elide_outer_quotes) goto force_outer_quoting_style;
      is_right_quote = true;
    }

    c = static_cast<unsigned char>(arg[i]);

    if (harmless_bytes[c] && bulk_ok && !(set_applies && in_set(quote_these_too, c))) {
      // Byte i has just been checked, so the scan starts after it. These bytes leave
      // all_c_and_shell_quote_compat alone, as they suit both kinds of quotes.
      size_t const j = harmless_run_end(arg, i + 1, argsize, set_applies ? quote_these_too : nullptr);
      end_escape();
      store_text(arg + i, j - i);
      // The loop's own increment then lands on j, the first byte not copied.
      i = j - 1;
      continue;
    }

    switch (c) {
      case '\0':
        if (backslash_escapes) {
          if (elide_outer_quotes) goto force_outer_quoting_style;
          begin_escape();
          // A NUL followed by a digit must not read as a longer octal escape.
          if (style != shell_always_quoting_style && i + 1 < argsize && '0' <= arg[i + 1] &&
              arg[i + 1] <= '9') {
            store('0');
            store('0');
          }
          // The backslash is already out and this digit follows at store_c. NUL followed by '1'
          // thus becomes \0001, which reads as \000 and then 1.
          c = '0';
        } else if (flags & QA_ELIDE_NULL_BYTES) {
          // Only styles without backslash escapes get here, so the NUL is dropped or, without the
          // flag, copied as it is.
          continue;
        }
        break;

      case '?':
        // An unquoted question mark is a shell wildcard, so the name needs its quotes.
        if (style == shell_always_quoting_style) {
          if (elide_outer_quotes) goto force_outer_quoting_style;
        } else if (style == c_quoting_style && (flags & QA_SPLIT_TRIGRAPHS) && i + 2 < argsize &&
                   arg[i + 1] == '?') {
          switch (arg[i + 2]) {
            case '!': case '\'': case '(': case ')': case '-': case '/':
            case '<': case '=': case '>':
              if (elide_outer_quotes) goto force_outer_quoting_style;
              c = static_cast<unsigned char>(arg[i + 2]);
              i += 2;
              store('?');
              store('"');
              store('"');
              store('?');
              break;
            default:
              break;
          }
        }
        break;

      case '\a': esc = 'a'; goto c_escape;
      case '\b': esc = 'b'; goto c_escape;
      case '\f': esc = 'f'; goto c_escape;
      // Newline, carriage return and tab also force quotes in the shell styles. The other control
      // characters here go straight to c_escape.
      case '\n': esc = 'n'; goto c_and_shell_escape;
      case '\r': esc = 'r'; goto c_and_shell_escape;
      case '\t': esc = 't'; goto c_and_shell_escape;
      case '\v': esc = 'v'; goto c_escape;

      case '\\':
        esc = c;
        // Inside single quotes a backslash is an ordinary byte.
        if (style == shell_always_quoting_style) {
          if (elide_outer_quotes) goto force_outer_quoting_style;
          goto store_c;
        }
        // With quotes only when needed, a lone backslash is unambiguous.
        if (backslash_escapes && elide_outer_quotes && quote_string_len) goto store_c;
      c_and_shell_escape:
        if (style == shell_always_quoting_style && elide_outer_quotes)
          goto force_outer_quoting_style;
      c_escape:
        if (backslash_escapes) {
          // The letter replaces the control byte, so store_escape writes a backslash and then, for
          // a newline, n.
          c = esc;
          goto store_escape;
        }
        break;

      case '{': case '}':
        // A brace matters to the shell only when it is the whole argument; inside a longer name it
        // passes unquoted.
        if (!(argsize == SIZE_MAX ? arg[1] == '\0' : argsize == 1)) break;
        [[fallthrough]];
      case '#': case '~':
        // These two are special only at the start of a word, so a#b needs no quotes.
        if (i != 0) break;
        [[fallthrough]];
      case ' ':
        c_and_shell_quote_compat = true;
        [[fallthrough]];
      // The compatibility flag stays false for these, so a name holding one of them and a single
      // quote keeps the '\'' form and is not switched to double quotes.
      case '!': case '"': case '$': case '&': case '(': case ')': case '*': case ';':
      case '<': case '=': case '>': case '[': case '^': case '`': case '|':
        if (style == shell_always_quoting_style && elide_outer_quotes)
          goto force_outer_quoting_style;
        break;

      case '\'':
        encountered_single_quote = true;
        c_and_shell_quote_compat = true;
        if (style == shell_always_quoting_style) {
          if (elide_outer_quotes) goto force_outer_quoting_style;
          // The result may yet become a double-quoted one: measure only from here on.
          if (buffersize && !orig_buffersize) {
            orig_buffersize = buffersize;
            buffersize = 0;
          }
          // Ends the quoted part, adds a backslash and a quote, and leaves c to reopen the quotes
          // at store_c, which makes '\'' in all.
          store('\'');
          store('\\');
          store('\'');
          // If a $' section was open, the first quote above closed it and the one from c opens
          // plain quotes, so nothing is pending any more.
          pending_shell_escape_end = false;
        }
        break;

      // Harmless bytes arrive here only when the bulk copy refused them, because they are in the
      // caller's set or because the closing mark starts with a harmless byte.
      case '%': case '+': case ',': case '-': case '.': case '/': case '0': case '1':
      case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      case ':': case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G':
      case 'H': case 'I': case 'J': case 'K': case 'L': case 'M': case 'N': case 'O':
      case 'P': case 'Q': case 'R': case 'S': case 'T': case 'U': case 'V': case 'W':
      case 'X': case 'Y': case 'Z': case ']': case '_': case 'a': case 'b': case 'c':
      case 'd': case 'e': case 'f': case 'g': case 'h': case 'i': case 'j': case 'k':
      case 'l': case 'm': case 'n': case 'o': case 'p': case 'q': case 'r': case 's':
      case 't': case 'u': case 'v': case 'w': case 'x': case 'y': case 'z':
        c_and_shell_quote_compat = true;
        break;

      default: {
        // Number of bytes, counted from i, that are handled together as one printable or
        // unprintable unit.
        size_t m;
        bool printable;
        // Asked here rather than up front: most names never reach this class.
        bool const unibyte_locale = MB_CUR_MAX == 1;
        if (unibyte_locale) {
          m = 1;
          printable = isprint(c) != 0;
        } else {
          mbstate_t mbstate{};
          m = 0;
          printable = true;
          if (argsize == SIZE_MAX) argsize = strlen(arg);
          // Repeats until the shift state is back to its initial value, so a sequence in a
          // stateful encoding is not cut in the middle.
          do {
            wchar_t w;
            size_t bytes = mbrtowc(&w, &arg[i + m], argsize - (i + m), &mbstate);
            if (bytes == 0) break;
            // An invalid byte adds nothing to m, so when it comes first it is escaped alone and
            // decoding starts afresh at the next byte.
            if (bytes == static_cast<size_t>(-1)) {
              printable = false;
              break;
            }
            // The argument ends inside a character, so the rest is taken as unprintable. A
            // trailing e2 80 in UTF-8 comes out as \342\200 in the C style.
            if (bytes == static_cast<size_t>(-2)) {
              printable = false;
              while (i + m < argsize && arg[i + m]) ++m;
              break;
            }
            // Some shells treat these as special even as trailing bytes of a character.
            if (elide_outer_quotes && style == shell_always_quoting_style)
              for (size_t j = 1; j < bytes; j++)
                switch (arg[i + m + j]) {
                  case '[': case '\\': case '^': case '`': case '|':
                    goto force_outer_quoting_style;
                  default:
                    break;
                }
            if (!iswprint(static_cast<wint_t>(w))) printable = false;
            m += bytes;
          } while (!mbsinit(&mbstate));
        }

        c_and_shell_quote_compat = printable;

        // A printable multibyte character is copied whole, so its trailing bytes are not looked at
        // as if they were ASCII characters.
        if (1 < m || (backslash_escapes && !printable)) {
          size_t const ilim = i + m;
          for (;;) {
            if (backslash_escapes && !printable) {
              if (elide_outer_quotes) goto force_outer_quoting_style;
              begin_escape();
              // Writes three octal digits, the last one by way of c: byte 27 gives 0, 3 and 3, so
              // \033.
              store(static_cast<char>('0' + (c >> 6)));
              store(static_cast<char>('0' + ((c >> 3) & 7)));
              c = static_cast<unsigned char>('0' + (c & 7));
            } else if (is_right_quote) {
              // One backslash goes before the first byte of a closing mark found in the text;
              // clearing the flag keeps the remaining bytes plain.
              store('\\');
              is_right_quote = false;
            }
            // The last byte of the unit is left in c for store_c, and i already points at it, so
            // the loop moves on correctly.
            if (ilim <= i + 1) break;
            end_escape();
            store(static_cast<char>(c));
            c = static_cast<unsigned char>(arg[++i]);
          }
          goto store_c;
        }
        break;
      }
    }

    if (!((set_applies && in_set(quote_these_too, c)) || is_right_quote)) goto store_c;

  store_escape:
    // With the outer quotes left off, a byte that needs escaping calls for the quotes first.
    if (elide_outer_quotes) goto force_outer_quoting_style;
    begin_escape();

  store_c:
    // Closes an open $' section unless this byte was escaped and belongs inside it.
    end_escape();
    store(static_cast<char>(c));
    if (!c_and_shell_quote_compat) all_c_and_shell_quote_compat = false;
  }

  // An empty argument must still be visible to the shell.
  if (len == 0 && style == shell_always_quoting_style && elide_outer_quotes)
    goto force_outer_quoting_style;

  if (style == shell_always_quoting_style && !elide_outer_quotes && encountered_single_quote) {
    if (all_c_and_shell_quote_compat)
      return quotearg_buffer_restyled(buffer, orig_buffersize, arg, argsize, c_quoting_style,
                                      flags, quote_these_too, left_quote, right_quote);
    // The pass that met a single quote only counted from there on. A caller that passed buffersize
    // 0 wanted just the length, so no second pass is made for it.
    if (!buffersize && orig_buffersize) {
      // The measuring pass is done; store for real. Its last escape run was closed by the
      // reset of len, so the storing pass must not think one is still open: that would drop
      // the $' of its first run and make a pure measurement disagree with the stored length.
      buffersize = orig_buffersize;
      len = 0;
      pending_shell_escape_end = false;
      goto process_input;
    }
  }

  if (quote_string && !elide_outer_quotes) store_text(quote_string, strlen(quote_string));
  if (len < buffersize) buffer[len] = '\0';
  return len;

force_outer_quoting_style:
  // The elided form turned out to need its quotes; the quotes make the set superfluous.
  if (style == shell_always_quoting_style && backslash_escapes)
    style = shell_escape_always_quoting_style;
  // Starts over at the beginning of the buffer, overwriting what was stored. The style no longer
  // stands for one that elides its quotes and the flag is cleared, so the new call cannot come
  // back here.
  return quotearg_buffer_restyled(buffer, buffersize, arg, argsize, style,
                                  flags & ~QA_ELIDE_OUTER_QUOTES, nullptr, left_quote,
                                  right_quote);
}

struct slotvec {
  size_t size;
  char *val;
};

// Static storage for slot 0, so short results there need no allocation. It must not be passed to
// free.
char slot0[256];
slotvec slotvec0 = {sizeof slot0, slot0};
slotvec *slots = &slotvec0;
int nslots = 1;

}  // namespace

// The caller owns the copy, but it is shallow: custom marks still point at the same strings as in
// the source.
struct quoting_options *clone_quoting_options(struct quoting_options const *o) {
  int const e = errno;
  auto *p = static_cast<quoting_options *>(xmemdup(o ? o : &default_quoting_options, sizeof *o));
  errno = e;
  return p;
}

enum quoting_style get_quoting_style(struct quoting_options const *o) {
  return (o ? o : &default_quoting_options)->style;
}

void set_quoting_style(struct quoting_options *o, enum quoting_style s) {
  (o ? o : &default_quoting_options)->style = s;
}

int set_char_quoting(struct quoting_options *o, char c, int i) {
  auto const uc = static_cast<unsigned char>(c);
  uint32_t *word = (o ? o : &default_quoting_options)->quote_these_too + uc / 32;
  int const shift = uc % 32;
  int const previous = (*word >> shift) & 1;
  *word ^= static_cast<uint32_t>((i & 1) ^ previous) << shift;
  return previous;
}

int set_quoting_flags(struct quoting_options *o, int i) {
  quoting_options *p = o ? o : &default_quoting_options;
  int const previous = p->flags;
  // Replaces the whole flag word. The old value is returned so that a caller can add a flag to it
  // or restore it later.
  p->flags = i;
  return previous;
}

void set_custom_quoting(struct quoting_options *o, char const *left_quote,
                        char const *right_quote) {
  quoting_options *p = o ? o : &default_quoting_options;
  // The core takes the length of both marks without a null test, so null is refused here. Only the
  // pointers are kept, so the strings must outlive the options.
  if (!left_quote || !right_quote) abort();
  p->style = custom_quoting_style;
  p->left_quote = left_quote;
  p->right_quote = right_quote;
}

struct quoting_options quoting_options_from_style(enum quoting_style s) {
  // The custom style makes no sense without marks, and this function has none to give it.
  if (s == custom_quoting_style) abort();
  quoting_options o{};
  o.style = s;
  return o;
}

// Returns the quoted length without the terminator. A value of buffersize or more means the text
// was cut and not terminated. The saved errno hides changes made while decoding characters.
size_t quotearg_buffer(char *buffer, size_t buffersize, char const *arg, size_t argsize,
                       struct quoting_options const *o) {
  quoting_options const *p = o ? o : &default_quoting_options;
  int const e = errno;
  size_t const r = quotearg_buffer_restyled(buffer, buffersize, arg, argsize, p->style,
                                            p->flags, p->quote_these_too, p->left_quote,
                                            p->right_quote);
  errno = e;
  return r;
}

char *quotearg_alloc_mem(char const *arg, size_t argsize, size_t *size,
                         struct quoting_options const *o) {
  quoting_options const *p = o ? o : &default_quoting_options;
  int const e = errno;
  // Without a size the caller cannot see embedded NULs, so they go.
  int const flags = p->flags | (size ? 0 : QA_ELIDE_NULL_BYTES);
  // The first pass only measures, which is why a null buffer is allowed. Both passes must use the
  // same flags and options, or the storing pass could need a different size.
  size_t const bufsize = quotearg_buffer_restyled(nullptr, 0, arg, argsize, p->style, flags,
                                                  p->quote_these_too, p->left_quote,
                                                  p->right_quote) +
                         1;
  char *buf = xcharalloc(bufsize);
  quotearg_buffer_restyled(buf, bufsize, arg, argsize, p->style, flags, p->quote_these_too,
                           p->left_quote, p->right_quote);
  errno = e;
  // Reports the length without the terminating NUL.
  if (size) *size = bufsize - 1;
  return buf;
}

char *quotearg_alloc(char const *arg, size_t argsize, struct quoting_options const *o) {
  return quotearg_alloc_mem(arg, argsize, nullptr, o);
}

// Invalidates the strings handed out from the slots. Static storage is skipped, and the reset to
// the initial state lets quoting go on afterwards.
void quotearg_free() {
  for (int i = 1; i < nslots; i++) free(slots[i].val);
  if (slots[0].val != slot0) free(slots[0].val);
  if (slots != &slotvec0) free(slots);
  slotvec0 = {sizeof slot0, slot0};
  slots = &slotvec0;
  nslots = 1;
}

// Quotes into slot n and returns that slot's storage, which stays owned here. Different slots keep
// several results alive at once. The argument must not be the string held in the same slot,
// because the first attempt writes over it.
char *quotearg_n_options(int n, char const *arg, size_t argsize,
                         struct quoting_options const *o) {
  int const e = errno;
  if (n < 0) abort();
  if (!o) o = &default_quoting_options;

  if (nslots <= n) {
    bool const preallocated = slots == &slotvec0;
    constexpr size_t by_size = static_cast<size_t>(PTRDIFF_MAX) / sizeof(slotvec);
    // The subtracted one leaves room for n + 1 entries without overflowing the int count or the
    // byte size.
    constexpr int nmax = static_cast<int>((by_size < INT_MAX ? by_size : INT_MAX) - 1);
    if (nmax < n) xalloc_die();
    // The initial one-entry vector is static and cannot be resized, so null asks for a new block
    // and slot 0 is copied over. Growing moves only the entries; strings returned earlier stay
    // where they are.
    slots = static_cast<slotvec *>(
        xrealloc(preallocated ? nullptr : slots, (static_cast<size_t>(n) + 1) * sizeof *slots));
    if (preallocated) *slots = slotvec0;
    // New slots start with size 0 and a null buffer, so their first use just measures and then
    // allocates.
    memset(slots + nslots, 0, (static_cast<size_t>(n) + 1 - nslots) * sizeof *slots);
    nslots = n + 1;
  }

  size_t size = slots[n].size;
  char *val = slots[n].val;
  // The result is returned as a C string with no length, so an embedded NUL would hide the rest of
  // it.
  int const flags = o->flags | QA_ELIDE_NULL_BYTES;
  size_t const qsize = quotearg_buffer_restyled(val, size, arg, argsize, o->style, flags,
                                                o->quote_these_too, o->left_quote,
                                                o->right_quote);
  // Equality is too small as well, because the terminator needs a byte: in the 256-byte slot a
  // length of 255 fits, while 256 leads to a new buffer of 257.
  if (size <= qsize) {
    slots[n].size = size = qsize + 1;
    if (val != slot0) free(val);
    slots[n].val = val = xcharalloc(size);
    quotearg_buffer_restyled(val, size, arg, argsize, o->style, flags, o->quote_these_too,
                             o->left_quote, o->right_quote);
  }
  errno = e;
  return val;
}

char *quotearg_n(int n, char const *arg) {
  return quotearg_n_options(n, arg, SIZE_MAX, &default_quoting_options);
}

char *quotearg_n_mem(int n, char const *arg, size_t argsize) {
  return quotearg_n_options(n, arg, argsize, &default_quoting_options);
}

// Uses slot 0, as do the other forms without n. Two results needed in the same message must
// therefore come from the n forms with different numbers.
char *quotearg(char const *arg) { return quotearg_n(0, arg); }

char *quotearg_mem(char const *arg, size_t argsize) { return quotearg_n_mem(0, arg, argsize); }

// Builds its options from the style alone, so flags and characters set in the defaults have no
// effect here.
char *quotearg_n_style(int n, enum quoting_style s, char const *arg) {
  quoting_options const o = quoting_options_from_style(s);
  return quotearg_n_options(n, arg, SIZE_MAX, &o);
}

char *quotearg_n_style_mem(int n, enum quoting_style s, char const *arg, size_t argsize) {
  quoting_options const o = quoting_options_from_style(s);
  return quotearg_n_options(n, arg, argsize, &o);
}

char *quotearg_style(enum quoting_style s, char const *arg) {
  return quotearg_n_style(0, s, arg);
}

char *quotearg_style_mem(enum quoting_style s, char const *arg, size_t argsize) {
  return quotearg_n_style_mem(0, s, arg, argsize);
}

char *quotearg_char_mem(char const *arg, size_t argsize, char ch) {
  // Works on a copy, so the extra character does not stay in the defaults.
  quoting_options o = default_quoting_options;
  set_char_quoting(&o, ch, 1);
  return quotearg_n_options(0, arg, argsize, &o);
}

char *quotearg_char(char const *arg, char ch) { return quotearg_char_mem(arg, SIZE_MAX, ch); }

// With the escape style as default, a:b comes out as a\:b.
char *quotearg_colon(char const *arg) { return quotearg_char(arg, ':'); }

char *quotearg_colon_mem(char const *arg, size_t argsize) {
  return quotearg_char_mem(arg, argsize, ':');
}

// Unlike quotearg_colon, this starts from the bare style and ignores the defaults.
char *quotearg_n_style_colon(int n, enum quoting_style s, char const *arg) {
  quoting_options o = quoting_options_from_style(s);
  set_char_quoting(&o, ':', 1);
  return quotearg_n_options(n, arg, SIZE_MAX, &o);
}

char *quotearg_n_custom_mem(int n, char const *left_quote, char const *right_quote,
                            char const *arg, size_t argsize) {
  // Flags and extra characters come from the defaults; only the style and its marks are replaced.
  quoting_options o = default_quoting_options;
  set_custom_quoting(&o, left_quote, right_quote);
  return quotearg_n_options(n, arg, argsize, &o);
}

char *quotearg_n_custom(int n, char const *left_quote, char const *right_quote,
                        char const *arg) {
  return quotearg_n_custom_mem(n, left_quote, right_quote, arg, SIZE_MAX);
}

char *quotearg_custom(char const *left_quote, char const *right_quote, char const *arg) {
  return quotearg_n_custom(0, left_quote, right_quote, arg);
}

char *quotearg_custom_mem(char const *left_quote, char const *right_quote, char const *arg,
                          size_t argsize) {
  return quotearg_n_custom_mem(0, left_quote, right_quote, arg, argsize);
}

// The quote functions end up here and use quote_quoting_options, so changing the defaults does not
// alter them. They share the numbered slots with the quotearg functions.
char const *quote_n_mem(int n, char const *arg, size_t argsize) {
  return quotearg_n_options(n, arg, argsize, &quote_quoting_options);
}

char const *quote_n(int n, char const *arg) { return quote_n_mem(n, arg, SIZE_MAX); }

char const *quote_mem(char const *arg, size_t argsize) { return quote_n_mem(0, arg, argsize); }

char const *quote(char const *arg) { return quote_n(0, arg); }

}  // namespace tessu
