// Writing and measuring file names.
#include "src/tave/names.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>

#include "lib/human.h"
#include "lib/inttostr.h"
#include "lib/mbswidth.h"
#include "lib/obstack.h"
#include "lib/xalloc.h"
#include "src/tave/offmark.h"
#include "src/tave/settings.h"

namespace tave {

namespace {

// Bytes written unescaped in hyperlinks: the unreserved characters of RFC 3986.
char RFC3986[256];

// The escaped host name, made once: it is the same in every hyperlink.
char *escaped_hostname;

// Bytes that are one printable column in every locale the lister supports, and that cannot
// start or continue a multibyte sequence; all others go through mbrtowc.
bool is_basic_printable(unsigned char c) {
  // The three excluded characters are ASCII too, but take the slower mbrtowc path.
  return (0x20 <= c && c <= 0x7e) && c != '$' && c != '@' && c != '`';
}

// Leaves offmark_pos alone, so a caller writing listing text this way must add the length itself,
// as quote_name does.
void write_uncounted(char const *s, size_t len) {
  fwrite_unlocked(s, 1, len, stdout);
}

// Replaces in place every character of buf[0 .. len) that cannot be shown by "?" and
// returns the new length; *width gets the columns of the result. Shrinks only.
size_t replace_unprintable(char *buf, size_t len, size_t *width) {
  // Reading at p and writing at q can share the buffer because q never passes p: each replacement
  // writes one byte for one or more bytes read.
  size_t displayed_width = 0;
  if (MB_CUR_MAX > 1) {
    char const *p = buf;
    char const *plimit = buf + len;
    char *q = buf;
    while (p < plimit) {
      if (is_basic_printable(static_cast<unsigned char>(*p))) {
        *q++ = *p++;
        displayed_width += 1;
        continue;
      }
      mbstate_t mbstate = {};
      // Repeats until the conversion is back in its initial state, so that a character following a
      // shift sequence is decoded with the right state.
      do {
        wchar_t wc;
        size_t bytes = mbrtowc(&wc, p, static_cast<size_t>(plimit - p), &mbstate);
        // An invalid sequence costs one byte, and decoding restarts at the next: "a", 0xff, "b"
        // becomes "a?b" with width 3.
        if (bytes == static_cast<size_t>(-1)) {
          p++;
          *q++ = '?';
          displayed_width += 1;
          break;
        }
        // The text ends inside a character, so everything left becomes a single "?".
        if (bytes == static_cast<size_t>(-2)) {
          p = plimit;
          *q++ = '?';
          displayed_width += 1;
          break;
        }
        // mbrtowc reports 0 for a NUL character; counting it as one byte keeps p moving.
        if (bytes == 0) bytes = 1;
        int w = wcwidth(wc);
        // Width 0 is accepted, so combining characters are copied without adding a column; only a
        // negative width marks an unprintable character.
        if (w >= 0) {
          for (; bytes > 0; --bytes) *q++ = *p++;
          displayed_width += static_cast<size_t>(w);
        } else {
          // A whole unprintable character becomes one "?": three bytes shrink to one, and the
          // width grows by 1.
          p += bytes;
          *q++ = '?';
          displayed_width += 1;
        }
      } while (!mbsinit(&mbstate));
    }
    len = static_cast<size_t>(q - buf);
  } else {
    for (size_t i = 0; i < len; i++)
      if (!isprint(static_cast<unsigned char>(buf[i]))) buf[i] = '?';
    displayed_width = len;
  }
  *width = displayed_width;
  return len;
}

// Measures text that was not substituted. In a single-byte locale unprintable bytes count 0 here,
// whereas replace_unprintable counts 1 for the "?" it puts in their place. A negative result from
// mbsnwidth is taken as 0, so it cannot turn into a huge size_t.
size_t printable_width(char const *buf, size_t len) {
  if (MB_CUR_MAX > 1) {
    int w = tessu::mbsnwidth(buf, len, 0);
    return w < 0 ? 0 : static_cast<size_t>(w);
  }
  size_t width = 0;
  for (size_t i = 0; i < len; i++) width += isprint(static_cast<unsigned char>(buf[i])) != 0;
  return width;
}

// The link opening: ESC ] 8 ; ; file:// host [/] path BEL. Not counted.
void write_hyperlink_start(char const *absolute_name) {
  // The host is escaped without the path exemption, so a "/" in it is encoded. The result is kept
  // for later links, while the path is freed after each one.
  if (!escaped_hostname) escaped_hostname = file_escape(hostname ? hostname : "", false);
  char *path = file_escape(absolute_name, true);
  static char const open[] = "\033]8;;file://";
  write_uncounted(open, sizeof open - 1);
  write_uncounted(escaped_hostname, strlen(escaped_hostname));
  if (*path != '/') write_uncounted("/", 1);
  write_uncounted(path, strlen(path));
  write_uncounted("\a", 1);
  free(path);
}

void write_hyperlink_end() {
  static char const close[] = "\033]8;;\a";
  write_uncounted(close, sizeof close - 1);
}

// "%*s " of the short layouts' prefix fields, counted; the width is in bytes, as printf pads.
void write_prefix_field(char const *text, int width) {
  // Text longer than the width is written whole. For example "42" in width 5 gives three blanks,
  // the text and the separating blank; width 0 gives no padding.
  size_t len = strlen(text);
  for (size_t i = len; i < static_cast<size_t>(std::max(width, 0)); i++) offmark_putchar(' ');
  offmark_write(text, len);
  offmark_putchar(' ');
}

// st_blocks counts 512-byte units: 8 blocks at an output block size of 1024 come out as 4. The
// result may point into buf or at a constant, so it must be used before buf is reused and must not
// be freed.
char const *block_count_text(fileinfo const *f, char *buf) {
  if (!f->stat_ok) return "?";
  return tessu::human_readable(static_cast<uintmax_t>(f->stat.st_blocks), buf, human_output_opts,
                               512, output_block_size);
}

}  // namespace

size_t quote_name_buf(char **inbuf, size_t bufsize, char const *name,
                      tessu::quoting_options const *options, int needs_general_quoting,
                      size_t *width, bool *pad) {
  char *buf = *inbuf;
  size_t len;
  bool quoted;
  tessu::quoting_style qs = tessu::get_quoting_style(options);
  bool needs_further_quoting = qmark_funny_chars && (qs == tessu::shell_quoting_style ||
                                                     qs == tessu::shell_always_quoting_style ||
                                                     qs == tessu::literal_quoting_style);

  // The literal style writes every byte of a name unchanged, so its quoting is skipped.
  if (qs == tessu::literal_quoting_style) needs_general_quoting = 0;

  if (needs_general_quoting != 0) {
    // The return value is the full length without the NUL, even when the buffer was too small. A
    // result of 8192 bytes does not fit the 8192-byte buffer, so it is quoted again into 8193
    // bytes.
    len = tessu::quotearg_buffer(buf, bufsize, name, SIZE_MAX, options);
    if (bufsize <= len) {
      buf = static_cast<char *>(tessu::xmalloc(len + 1));
      tessu::quotearg_buffer(buf, len + 1, name, SIZE_MAX, options);
    }
    // Quoting shows either in the first byte or in the length: the name a b becomes 'a b', which
    // differs in both.
    quoted = *name != *buf || strlen(name) != len;
  } else if (needs_further_quoting) {
    len = strlen(name);
    // The name is copied because replace_unprintable edits in place and must not alter the
    // caller's record.
    if (bufsize <= len) buf = static_cast<char *>(tessu::xmalloc(len + 1));
    memcpy(buf, name, len + 1);
    quoted = false;
  } else {
    len = strlen(name);
    // Casting const away holds up because nothing writes to buf on this path: the substitution
    // below runs only with needs_further_quoting. Callers compare the result with name before
    // freeing it.
    buf = const_cast<char *>(name);
    quoted = false;
  }

  size_t displayed_width = 0;
  if (needs_further_quoting)
    len = replace_unprintable(buf, len, &displayed_width);
  else if (width)
    displayed_width = printable_width(buf, len);

  *pad = align_variable_outer_quotes && cwd_some_quoted && !quoted;
  if (width) *width = displayed_width;
  *inbuf = buf;
  return len;
}

size_t quote_name(char const *name, tessu::quoting_options const *options,
                  int needs_general_quoting, bin_str const *color, bool allow_pad,
                  tessu::obstack *stack, char const *absolute_name) {
  char smallbuf[quote_buffer_size];
  char *buf = smallbuf;
  bool pad;
  size_t len =
      quote_name_buf(&buf, sizeof smallbuf, name, options, needs_general_quoting, nullptr, &pad);
  // The blank goes out before the colour and before the start offset is recorded, so it belongs to
  // neither the coloured text nor the name's range.
  if (pad && allow_pad) offmark_putchar(' ');

  if (color) print_color_indicator(color);

  // A name in outer quotes keeps its quotes outside the link, so that a terminal shows the
  // link on the name alone.
  bool skip_quotes = false;
  if (absolute_name) {
    // With aligned quotes and some name quoted, the absence of a pad means that this name is
    // itself quoted; two bytes are the least that can hold both quotes.
    if (align_variable_outer_quotes && cwd_some_quoted && !pad && len >= 2) {
      skip_quotes = true;
      write_uncounted(buf, 1);
    }
    write_hyperlink_start(absolute_name);
  }

  // The start offset is taken before offmark_pos moves, so it covers an opening quote already
  // written. For 'a b' with a link, the quote, three bytes and the closing quote go out
  // separately, yet the single addition of 5 counts them all.
  if (stack && offmark) stack->grow(&offmark_pos, sizeof offmark_pos);
  if (skip_quotes)
    write_uncounted(buf + 1, len - 2);
  else
    write_uncounted(buf, len);
  offmark_pos += len;
  if (stack && offmark) stack->grow(&offmark_pos, sizeof offmark_pos);

  if (absolute_name) {
    write_hyperlink_end();
    if (skip_quotes) write_uncounted(buf + len - 1, 1);
  }

  // Only a buffer allocated by quote_name_buf is freed; the text may also sit in smallbuf or be
  // the name itself.
  if (buf != smallbuf && buf != name) free(buf);
  return len + pad;
}

size_t print_name_with_quoting(fileinfo const *f, bool symlink_target, tessu::obstack *stack,
                               size_t start_col) {
  char const *name = symlink_target ? f->linkname : f->name;
  bin_str const *color = print_with_color ? get_color_indicator(f, symlink_target) : nullptr;
  bool used_color_this_time = print_with_color && (color || is_colored(C_NORM));

  // A link target follows its arrow and not a column start, so it gets no alignment blank.
  size_t len = quote_name(name, filename_quoting_options, f->quoted, color, !symlink_target, stack,
                          f->absolute_name);

  process_signals();
  if (used_color_this_time) {
    // Example for the test below: with line_length 80, a 15-byte name at column 70 ends at column
    // 84, and 70 / 80 differs from 84 / 80, so the rest of the line is cleared.
    prep_non_filename_text();
    // The byte length stands in for the width here: it is never smaller, and measuring the
    // display width a second time would cost more than a spare clear-to-end-of-line.
    if (line_length && start_col / line_length != (start_col + len - 1) / line_length)
      put_indicator(&color_indicator[C_CLR_TO_EOL]);
  }
  return len;
}

// Goes through the same quote_name_buf call as quote_name, with a width requested; changing the
// quoting in one place keeps prediction and output equal.
size_t quote_name_width(char const *name, tessu::quoting_options const *options,
                        int needs_general_quoting) {
  char smallbuf[quote_buffer_size];
  char *buf = smallbuf;
  size_t width;
  bool pad;
  quote_name_buf(&buf, sizeof smallbuf, name, options, needs_general_quoting, &width, &pad);
  if (buf != smallbuf && buf != name) free(buf);
  return width + pad;
}

// Two bytes are enough, since only the first byte is compared and the returned length is that of
// the full result, however much was cut off.
bool needs_quoting(char const *name) {
  char test[2];
  size_t len = tessu::quotearg_buffer(test, sizeof test, name, SIZE_MAX, filename_quoting_options);
  return *name != *test || strlen(name) != len;
}

void file_escape_init() {
  // The isascii test keeps bytes above 127 encoded even in locales where isalnum accepts them.
  for (int i = 0; i < 256; i++)
    RFC3986[i] = (isascii(i) && isalnum(i)) || i == '~' || i == '-' || i == '.' || i == '_';
}

char *file_escape(char const *str, bool path) {
  static char const hex[] = "0123456789abcdef";
  size_t len = strlen(str);
  // Each byte grows to at most three, so 3 * (len + 1) covers the worst case and the NUL: "a b"
  // becomes "a%20b", 6 bytes of the 12 allocated.
  char *esc = static_cast<char *>(tessu::xnmalloc(3, len + 1));
  char *p = esc;
  for (; *str; str++) {
    unsigned char c = static_cast<unsigned char>(*str);
    if ((path && c == '/') || RFC3986[c]) {
      *p++ = static_cast<char>(c);
    } else {
      *p++ = '%';
      *p++ = hex[c >> 4];
      *p++ = hex[c & 0xf];
    }
  }
  *p = '\0';
  return esc;
}

char *format_inode(char *buf, size_t buflen, fileinfo const *f) {
  if (f->stat_ok && f->stat.st_ino != 0 && buflen >= tessu::INT_BUFSIZE_BOUND)
    return tessu::umaxtostr(f->stat.st_ino, buf);
  buf[0] = '?';
  buf[1] = '\0';
  return buf;
}

size_t print_file_name_and_frills(fileinfo const *f, size_t start_col) {
  // Sized for the longest block count and the longest inode number, because the prefix fields
  // share it; each is written out before the next one overwrites it.
  char buf[std::max(tessu::LONGEST_HUMAN_READABLE + 1, tessu::INT_BUFSIZE_BOUND)];
  bool commas = format == with_commas;

  set_normal_color();
  // The comma layout has no columns, so width 0 turns the padding off.
  if (print_inode)
    write_prefix_field(format_inode(buf, sizeof buf, f), commas ? 0 : inode_number_width);
  if (print_block_size) write_prefix_field(block_count_text(f, buf), commas ? 0 : block_size_width);
  if (print_scontext)
    write_prefix_field(f->scontext ? f->scontext : "?", commas ? 0 : scontext_width);

  // Without colour, links or prefixes there is no colour to look up and no wrapped line to clear,
  // so the shorter path writes the entry.
  if (entries_are_plain()) {
    char indicator =
        indicator_style != none ? get_type_indicator(f->stat_ok, f->stat.st_mode, f->filetype) : 0;
    return print_plain_entry(f->name, f->quoted, indicator);
  }
  size_t width = print_name_with_quoting(f, false, nullptr, start_col);
  if (indicator_style != none)
    width += print_type_indicator(f->stat_ok, f->stat.st_mode, f->filetype);
  return width;
}

// Depends on settings alone, so one answer holds for every entry of a listing.
bool entries_are_plain() {
  return !print_with_color && !print_hyperlink && !print_inode && !print_block_size &&
         !print_scontext;
}

size_t print_plain_entry(char const *name, int quoted, char indicator) {
  size_t width =
      quote_name(name, filename_quoting_options, quoted, nullptr, true, nullptr, nullptr);
  process_signals();
  if (indicator) {
    offmark_putchar(indicator);
    width++;
  }
  return width;
}

// Must stay in step with print_file_name_and_frills: each prefix field costs its width plus one
// blank. With an inode width of 7, a five-column name and no indicator, the result is 8 + 5 = 13.
size_t length_of_file_name_and_frills(fileinfo const *f) {
  char buf[std::max(tessu::LONGEST_HUMAN_READABLE + 1, tessu::INT_BUFSIZE_BOUND)];
  bool commas = format == with_commas;
  size_t len = 0;

  if (print_inode)
    len += 1 + (commas ? strlen(format_inode(buf, sizeof buf, f))
                       : static_cast<size_t>(inode_number_width));
  if (print_block_size)
    len += 1 + (commas ? strlen(block_count_text(f, buf)) : static_cast<size_t>(block_size_width));
  if (print_scontext)
    len += 1 +
           (commas ? strlen(f->scontext ? f->scontext : "?") : static_cast<size_t>(scontext_width));

  len += quote_name_width(f->name, filename_quoting_options, f->quoted);
  if (indicator_style != none && get_type_indicator(f->stat_ok, f->stat.st_mode, f->filetype))
    len += 1;
  return len;
}

char get_type_indicator(bool stat_ok, mode_t mode, enum filetype type) {
  // The "*" needs a known mode with some execute bit and the classify style; the file type alone
  // cannot tell that a file is executable.
  if (stat_ok ? S_ISREG(mode) : type == normal)
    return stat_ok && indicator_style == classify && (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) ? '*'
                                                                                            : 0;
  if (stat_ok ? S_ISDIR(mode) : type == directory || type == arg_directory) return '/';
  // Directories were answered above, so the slash style marks them and nothing else.
  if (indicator_style == slash) return 0;
  if (stat_ok ? S_ISLNK(mode) : type == symbolic_link) return '@';
  if (stat_ok ? S_ISFIFO(mode) : type == fifo) return '|';
  if (stat_ok ? S_ISSOCK(mode) : type == sock) return '=';
  return 0;
}

// The result doubles as the number of columns written, which callers add to a width.
bool print_type_indicator(bool stat_ok, mode_t mode, enum filetype type) {
  char c = get_type_indicator(stat_ok, mode, type);
  if (c) offmark_putchar(c);
  return c != 0;
}

}  // namespace tave
