// Writing the current table in the chosen format.
#include "src/tave/layout.h"

#include <stdio.h>

#include "src/tave/files.h"
#include "src/tave/long_format.h"
#include "src/tave/names.h"
#include "src/tave/offmark.h"

namespace tave {

void print_current_files() {
  for (size_t i = 0; i < cwd_n_used; i++) {
    if (format == long_format)
      print_long_format(sorted_file[i]);
    else
      print_file_name_and_frills(sorted_file[i], 0);
    offmark_putchar('\n');
  }
}

size_t calculate_columns(bool) { return 1; }

void print_with_separator(char sep) {
  for (size_t i = 0; i < cwd_n_used; i++) {
    if (i != 0) {
      offmark_putchar(sep);
      offmark_putchar(' ');
    }
    print_file_name_and_frills(sorted_file[i], 0);
  }
  offmark_putchar('\n');
}

void indent(size_t from, size_t to) {
  while (from++ < to) offmark_putchar(' ');
}

}  // namespace tave
