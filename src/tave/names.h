// Writing and measuring file names: quoting with the file-name options, "?" for unprintable
// characters, the blank that lines unquoted names up with quoted ones, colour around the name,
// OSC 8 hyperlinks, type indicators, and the inode / block / context prefixes of the short
// layouts. Measuring and writing share one quoting routine, so the width a layout predicts is
// the width written. Every listing byte goes through offmark_pos (offmark.h); colour and
// hyperlink bytes are not counted. Nothing here fails except by xalloc_die.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include "lib/quotearg.h"
#include "src/tave/color.h"
#include "src/tave/files.h"

namespace tessu {
class obstack;
}

namespace tave {

// Size of the stack buffer every caller of quote_name_buf passes; longer results are
// allocated.
inline constexpr size_t quote_buffer_size = 8192;

// Quotes `name` with `options` (general quoting only when needs_general_quoting is nonzero)
// and applies the "?" substitution of qmark_funny_chars. Returns the text's byte length; the
// text is not necessarily NUL-terminated at that length. On return *inbuf is the caller's
// buffer (bufsize bytes), a new buffer the caller frees, or `name` itself. When `width` is
// given it receives the display width. *pad tells whether an alignment blank belongs before
// the text (aligned outer quotes, some name of the listing quoted, this one not).
size_t quote_name_buf(char **inbuf, size_t bufsize, char const *name,
                      tessu::quoting_options const *options, int needs_general_quoting,
                      size_t *width, bool *pad);

// Writes one name: the alignment blank (when allow_pad), the colour sequence `color` (may be
// null), a hyperlink to absolute_name (may be null), and the text. In offmark mode with a
// stack, pushes the offsets where the text starts and ends. Returns the text's byte length
// plus one when a pad was due (even if allow_pad suppressed it).
size_t quote_name(char const *name, tessu::quoting_options const *options,
                  int needs_general_quoting, bin_str const *color, bool allow_pad,
                  tessu::obstack *stack, char const *absolute_name);

// Writes the record's name, or with symlink_target its link target, quoted with
// filename_quoting_options and coloured; ends the colour afterwards and clears to the end of
// the line when the name may have wrapped past a multiple of line_length from start_col.
// Returns as quote_name.
size_t print_name_with_quoting(fileinfo const *f, bool symlink_target, tessu::obstack *stack,
                               size_t start_col);

// Display width of what quote_name would write, alignment blank included.
size_t quote_name_width(char const *name, tessu::quoting_options const *options,
                        int needs_general_quoting);

// True when quoting `name` with filename_quoting_options changes it.
bool needs_quoting(char const *name);

// Percent-encodes every byte but the RFC 3986 unreserved ones (and "/" when path) as "%xx".
// The caller frees the result. REQUIRES: file_escape_init was called.
char *file_escape(char const *str, bool path);
// Fills the unreserved-byte table; once at start-up when hyperlinks are on.
void file_escape_init();

// Writes one entry of a non-long layout that starts at column start_col: prefix fields,
// name, type indicator. Returns the name's length with pad and indicator, prefixes excluded.
size_t print_file_name_and_frills(fileinfo const *f, size_t start_col);
// Columns print_file_name_and_frills occupies, prefix fields included.
size_t length_of_file_name_and_frills(fileinfo const *f);

// True when entries carry neither colour, hyperlinks nor prefix fields: an entry is then
// its name, with `quoted` as the record says, and its indicator character alone.
bool entries_are_plain();
// Writes such an entry; `indicator` is get_type_indicator's character (0 for none). Returns
// as print_file_name_and_frills. REQUIRES: entries_are_plain().
size_t print_plain_entry(char const *name, int quoted, char indicator);

// Indicator character for the kind under indicator_style (0 for none), decided from `mode`
// when stat_ok, else from `type`; and its writer (true when a character was written).
char get_type_indicator(bool stat_ok, mode_t mode, enum filetype type);
bool print_type_indicator(bool stat_ok, mode_t mode, enum filetype type);

// Decimal inode number of `f` into buf, or "?" when its status is unknown or the inode is 0.
// Returns the text's start within buf. REQUIRES: buflen >= tessu::INT_BUFSIZE_BOUND.
char *format_inode(char *buf, size_t buflen, fileinfo const *f);

}  // namespace tave
