// Writing and measuring file names: quoting with the file-name options, "?" for
// unprintable bytes, alignment of unquoted names beside quoted ones, type indicators,
// inode/block/context prefixes, hyperlinks. Every write is counted in offmark_pos.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include "lib/quotearg.h"
#include "src/tave/color.h"
#include "src/tave/files.h"

namespace tessu { class obstack; }

namespace tave {

// Quotes `name` into *inbuf (bufsize bytes) and returns the text's byte length. On return
// *inbuf is the caller's buffer, a new buffer the caller frees, or `name` itself.
// Stores the display width in *width when given, and in *pad whether an alignment blank
// belongs before the text.
size_t quote_name_buf(char **inbuf, size_t bufsize, char *name,
                      tessu::quoting_options const *options, int needs_general_quoting,
                      size_t *width, bool *pad);

// Writes one name (coloured when `color` is given) and returns its length, plus one for a
// written alignment blank. Positions go onto `stack` when given.
size_t quote_name(char const *name, tessu::quoting_options const *options,
                  int needs_general_quoting, bin_str const *color, bool allow_pad,
                  tessu::obstack *stack, char const *absolute_name);

// Writes the record's name, or its link target with symlink_target, in its colour.
size_t print_name_with_quoting(fileinfo const *f, bool symlink_target, tessu::obstack *stack,
                               size_t start_col);

// Display width of what quote_name would write, alignment blank included.
size_t quote_name_width(char const *name, tessu::quoting_options const *options,
                        int needs_general_quoting);

// True when quoting `name` with filename_quoting_options changes it.
bool needs_quoting(char const *name);

// Percent-encodes `str` for a file URI (keeping "/" when path); the caller frees the result.
char *file_escape(char const *str, bool path);
void file_escape_init();

// Writes one entry of a non-long layout and returns the columns it took.
size_t print_file_name_and_frills(fileinfo const *f, size_t start_col);
size_t length_of_file_name_and_frills(fileinfo const *f);

// Indicator character for the kind (0 for none) and its writer (true when one was written).
char get_type_indicator(bool stat_ok, mode_t mode, enum filetype type);
bool print_type_indicator(bool stat_ok, mode_t mode, enum filetype type);

// Decimal inode number of `f`, or "?" when unknown; written into buf.
char *format_inode(char *buf, size_t buflen, fileinfo const *f);

}  // namespace tave
