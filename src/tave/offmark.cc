// Byte accounting of the listing, headers, totals and the offmark trailer.
#include "src/tave/offmark.h"

#include <stdlib.h>
#include <string.h>

#include "lib/canonicalize.h"
#include "lib/gettext.h"
#include "lib/human.h"
#include "lib/obstack.h"
#include "lib/quotearg.h"
#include "src/tave/files.h"
#include "src/tave/names.h"
#include "src/tave/settings.h"

namespace tave {

// Offset of the next listing byte, colour and link sequences left out; recorded name ranges are
// values of this counter.
size_t offmark_pos;
tessu::obstack *offmark_obstack;
// Receives the ranges of the directory names written in headers.
tessu::obstack *suboffmark_obstack;

void offmark_init() {
  // Both live until exit: the trailer reads them after the last listing.
  offmark_obstack = new tessu::obstack;
  suboffmark_obstack = new tessu::obstack;
}

void print_dir_header(char const *name, char const *realname, bool command_line_arg) {
  static bool first = true;
  // Separates this header from the listing before it; the flag lasts for the whole run, so only
  // the very first header goes without the blank line.
  if (!first) offmark_putchar('\n');
  first = false;
  if (offmark) offmark_write("  ", 2);

  char *absolute_name = nullptr;
  if (print_hyperlink) {
    // CAN_MISSING accepts names whose components do not exist. On failure absolute_name stays
    // null, which quote_name takes as no link.
    absolute_name = tessu::canonicalize_filename_mode(name, tessu::CAN_MISSING);
    if (!absolute_name) file_failure(command_line_arg, _("error canonicalizing %s"), name);
  }
  // The -1 means that it is unknown whether the name needs quoting, so the general quoting is
  // tried.
  quote_name(realname ? realname : name, dirname_quoting_options, -1, nullptr, true,
             suboffmark_obstack, absolute_name);
  free(absolute_name);
  offmark_write(":\n", 2);
}

void print_total_line(uintmax_t total_blocks) {
  char buf[tessu::LONGEST_HUMAN_READABLE + 1];
  if (offmark) offmark_write("  ", 2);
  char const *word = _("total");
  offmark_write(word, strlen(word));
  offmark_putchar(' ');
  char const *p =
      tessu::human_readable(total_blocks, buf, human_output_opts, 512, output_block_size);
  offmark_write(p, strlen(p));
  offmark_putchar('\n');
}

// The stack holds start and end offsets in turn, so one name at bytes 2 to 5 adds " 2 5". A null
// or empty stack prints no line at all, not even the prefix.
void offmark_dump_obstack(char const *prefix, tessu::obstack *stack) {
  size_t n = stack ? stack->object_size() / sizeof(size_t) : 0;
  if (n == 0) return;
  char const *positions = static_cast<char const *>(stack->base());
  fputs_unlocked(prefix, stdout);
  for (size_t i = 0; i < n; i++) {
    size_t pos;
    memcpy(&pos, positions + i * sizeof pos, sizeof pos);
    printf(" %zu", pos);
  }
  putchar_unlocked('\n');
}

// Written straight to stdout, so the trailer does not move offmark_pos.
void print_offmark_trailer() {
  offmark_dump_obstack("//OFFMARK//", offmark_obstack);
  offmark_dump_obstack("//SUBOFFMARK//", suboffmark_obstack);
  printf("//OFFMARK-OPTIONS// --quoting-style=%s\n",
         tessu::quoting_style_args[tessu::get_quoting_style(filename_quoting_options)]);
}

}  // namespace tave
