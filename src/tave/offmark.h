// Byte accounting of the listing, the directory header and "total" lines, and the offmark
// trailer that lets an editor find every name: offmark_pos counts every listing byte written
// to standard output (colour and hyperlink sequences excepted), and in offmark mode the start
// and end offsets of file names and header names go onto two position stacks, printed after
// the listing. Writes go to stdout's buffer; errors surface in the at-exit check of stdout.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

namespace tessu {
class obstack;
}

namespace tave {

extern size_t offmark_pos;
extern tessu::obstack *offmark_obstack;     // names of long-format lines; null unless offmark
extern tessu::obstack *suboffmark_obstack;  // names in directory headers; null unless offmark

// Creates the two position stacks; once at start-up, in offmark mode only.
void offmark_init();

// Counted output of listing text.
inline void offmark_putchar(char c) {
  putchar_unlocked(c);
  offmark_pos++;
}
inline void offmark_write(char const *s, size_t len) {
  fwrite_unlocked(s, 1, len, stdout);
  offmark_pos += len;
}

// The header naming a directory (realname when given, else name) followed by ":" and a
// newline, preceded by an empty line unless it is the first header of the run. With
// hyperlinks the name links to the directory's canonical name; when that cannot be made the
// failure is reported through file_failure (serious when command_line_arg) and the header
// is written without the link.
void print_dir_header(char const *name, char const *realname, bool command_line_arg);

// "total N": the directory's sum of 512-byte blocks in the block-count unit.
void print_total_line(uintmax_t total_blocks);

// One trailer line: prefix and " %zu" for each position pushed; nothing for an empty stack.
void offmark_dump_obstack(char const *prefix, tessu::obstack *stack);

// The trailer at the end of an offmark run: //OFFMARK//, //SUBOFFMARK// and the line naming
// the file-name quoting style.
void print_offmark_trailer();

}  // namespace tave
