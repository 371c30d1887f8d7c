// The multibyte character scanner that works in any locale: every character not in the basic
// set goes through mbrtowc and the locale's wide-character classes. Locales the fast scanner
// (text_scan.h) does not model are counted with this one.
#pragma once

#include "src/tallo/counts.h"

namespace tallo {

// Reads fd to its end and adds lines, words, chars, bytes and linelength to *c (linelength
// only when want_width). Returns false on a read error (errno set), with the counts gathered
// so far. Invalid and incomplete sequences count as bytes only.
bool scan_multibyte(int fd, bool want_width, counts *c);

}  // namespace tallo
