// Byte accounting of the listing and the offmark trailer that lets an editor find every
// name: offmark_pos counts every listing byte written (escape sequences excepted), and in
// offmark mode the name ranges go onto two position stacks printed at the end.
// Also writes the directory header and "total" lines.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace tessu { class obstack; }

namespace tave {

extern size_t offmark_pos;
extern tessu::obstack *offmark_obstack;     // null outside offmark mode
extern tessu::obstack *suboffmark_obstack;  // null outside offmark mode

// Creates the two position stacks; called once at start-up in offmark mode.
void offmark_init();

// Counted output of listing text.
void offmark_putchar(char c);
void offmark_write(char const *s, size_t len);

// The header of a directory listing ("name:"), preceded by an empty line after the first.
void print_dir_header(char const *name, char const *realname, bool command_line_arg);

// "total N" for the directory's sum of 512-byte blocks.
void print_total_line(uintmax_t total_blocks);

// One trailer line: prefix and each position; nothing for an empty stack.
void offmark_dump_obstack(char const *prefix, tessu::obstack *stack);

// The whole trailer, at the end of the run in offmark mode.
void print_offmark_trailer();

}  // namespace tave
