// The counter's program-wide state: which counts are reported, the running totals, the
// field width of every report line, and the report line itself. Written by the driver
// during start-up and by the counting engine as inputs are counted.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

namespace tallo {

// Which counts are reported; fixed once the options are parsed.
extern bool print_lines, print_words, print_chars, print_bytes, print_linelength;

// Sums over every counted input, and the largest per-input line width.
extern uint64_t total_lines, total_words, total_chars, total_bytes, max_line_length;

// Width of every number of every report line, fixed before the first input is counted.
extern int number_width;

// Standard input was counted at least once.
extern bool have_read_stdin;

// The system page size, taken once at start.
extern size_t page_size;

// What is known of one input before it is counted.
struct input_status {
  int stat_result;   // 1: not examined yet; 0: `info` is valid; -1: the query failed
  struct stat info;
};

// Writes one report line: the selected counts, each right-aligned in number_width columns and
// separated by single spaces, then a space and `name` when it is not null (quoted when it
// holds a newline). Write errors surface when standard output is closed at exit.
void write_counts(uint64_t lines, uint64_t words, uint64_t chars, uint64_t bytes,
                  uint64_t linelength, char const *name);

}  // namespace tallo
