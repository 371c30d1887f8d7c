// Writing and measuring file names.
#include "src/tave/names.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lib/xalloc.h"
#include "src/tave/offmark.h"
#include "src/tave/settings.h"

namespace tave {

size_t quote_name_buf(char **inbuf, size_t bufsize, char *name,
                      tessu::quoting_options const *options, int, size_t *width, bool *pad) {
  char *buf = *inbuf;
  size_t len = tessu::quotearg_buffer(buf, bufsize, name, SIZE_MAX, options);
  if (bufsize <= len) {
    buf = static_cast<char *>(tessu::xmalloc(len + 1));
    tessu::quotearg_buffer(buf, len + 1, name, SIZE_MAX, options);
  }
  *inbuf = buf;
  if (width) *width = len;
  *pad = false;
  return len;
}

size_t quote_name(char const *name, tessu::quoting_options const *options,
                  int needs_general_quoting, bin_str const *, bool, tessu::obstack *,
                  char const *) {
  char smallbuf[8192];
  char *buf = smallbuf;
  bool pad;
  size_t len = quote_name_buf(&buf, sizeof smallbuf, const_cast<char *>(name), options,
                              needs_general_quoting, nullptr, &pad);
  offmark_write(buf, len);
  if (buf != smallbuf && buf != name) free(buf);
  return len;
}

size_t print_name_with_quoting(fileinfo const *f, bool symlink_target, tessu::obstack *stack,
                               size_t) {
  char const *name = symlink_target ? f->linkname : f->name;
  return quote_name(name, filename_quoting_options, f->quoted, nullptr, true, stack,
                    f->absolute_name);
}

size_t quote_name_width(char const *name, tessu::quoting_options const *options, int) {
  return tessu::quotearg_buffer(nullptr, 0, name, SIZE_MAX, options);
}

bool needs_quoting(char const *name) {
  char test[2];
  size_t len = tessu::quotearg_buffer(test, sizeof test, name, SIZE_MAX, filename_quoting_options);
  return *name != *test || strlen(name) != len;
}

char *file_escape(char const *str, bool) { return tessu::xstrdup(str); }
void file_escape_init() {}

size_t print_file_name_and_frills(fileinfo const *f, size_t start_col) {
  return print_name_with_quoting(f, false, nullptr, start_col);
}

size_t length_of_file_name_and_frills(fileinfo const *f) {
  return quote_name_width(f->name, filename_quoting_options, f->quoted);
}

char get_type_indicator(bool, mode_t, enum filetype) { return 0; }
bool print_type_indicator(bool, mode_t, enum filetype) { return false; }

char *format_inode(char *buf, size_t buflen, fileinfo const *f) {
  if (f->stat_ok && f->stat.st_ino != 0)
    snprintf(buf, buflen, "%ju", static_cast<uintmax_t>(f->stat.st_ino));
  else
    snprintf(buf, buflen, "?");
  return buf;
}

}  // namespace tave
