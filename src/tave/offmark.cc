// Byte accounting of the listing, headers, totals and the offmark trailer.
#include "src/tave/offmark.h"

#include <stdio.h>
#include <string.h>

#include "lib/gettext.h"
#include "lib/human.h"
#include "src/tave/files.h"
#include "src/tave/names.h"
#include "src/tave/settings.h"

namespace tave {

size_t offmark_pos;
tessu::obstack *offmark_obstack;
tessu::obstack *suboffmark_obstack;

void offmark_init() {}

void offmark_putchar(char c) {
  putchar_unlocked(c);
  offmark_pos++;
}

void offmark_write(char const *s, size_t len) {
  fwrite_unlocked(s, 1, len, stdout);
  offmark_pos += len;
}

void print_dir_header(char const *name, char const *realname, bool) {
  static bool first = true;
  if (!first) offmark_putchar('\n');
  first = false;
  quote_name(realname ? realname : name, dirname_quoting_options, -1, nullptr, true,
             suboffmark_obstack, nullptr);
  offmark_write(":\n", 2);
}

void print_total_line(uintmax_t total_blocks) {
  char buf[tessu::LONGEST_HUMAN_READABLE + 1];
  char const *word = _("total");
  offmark_write(word, strlen(word));
  offmark_putchar(' ');
  char const *p = tessu::human_readable(total_blocks, buf, human_output_opts, 512, output_block_size);
  offmark_write(p, strlen(p));
  offmark_putchar('\n');
}

void offmark_dump_obstack(char const *, tessu::obstack *) {}
void print_offmark_trailer() {}

}  // namespace tave
