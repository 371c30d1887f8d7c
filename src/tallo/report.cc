/*
 * Defines the program-wide counting state and prints report lines; the numbers come from the
 * caller, only the selection and width from the globals.
 */
#include <stdio.h>
#include <string.h>

#include "lib/quotearg.h"
#include "src/tallo/tallo.h"

namespace tallo {

bool print_lines, print_words, print_chars, print_bytes, print_linelength;
uint64_t total_lines, total_words, total_chars, total_bytes, max_line_length;
int number_width = 1;
bool have_read_stdin;
size_t page_size;

void write_counts(uint64_t lines, uint64_t words, uint64_t chars, uint64_t bytes,
                  uint64_t linelength, char const *name) {
  // Both arrays share one index, whose order fixes the column order, so they must change together.
  uint64_t const values[] = {lines, words, chars, bytes, linelength};
  bool const selected[] = {print_lines, print_words, print_chars, print_bytes, print_linelength};
  char const *format = "%*llu";
  for (int i = 0; i < 5; ++i) {
    if (!selected[i]) continue;
    printf(format, number_width, static_cast<unsigned long long>(values[i]));
    // Only numbers after the first get a separator: at width 3, 5 and 12 print as "  5  12".
    format = " %*llu";
  }
  if (name) {
    // A newline would split the report line, so such a name is shown quoted.
    if (strchr(name, '\n'))
      name = tessu::quotearg_n_style_colon(0, tessu::shell_escape_quoting_style, name);
    printf(" %s", name);
  }
  putchar('\n');
}

}  // namespace tallo
