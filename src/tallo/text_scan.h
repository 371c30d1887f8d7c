// The fast character scanner for words, characters and line widths: single-byte locales and
// UTF-8. Character classes and widths come from the locale's own isprint/isspace or
// iswprint/iswspace/wcwidth, cached in tables filled on first use, so every answer is the
// platform's; blocks of plain text are classified 64 bytes at a time with bit masks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "src/tallo/counts.h"
#include "src/tallo/vector_use.h"

namespace tallo {

enum class scan_mode {
  single_byte,  // every byte is one character (the locale's isprint/isspace)
  utf8,         // UTF-8 decoded here, with the C library's rules for valid sequences
};

// Whether the current locale (LC_CTYPE) can be counted by text_scanner, and how. Returns
// false for multibyte locales whose encoding or classes it does not model; those must use
// scan_multibyte. Probes the C library once for each locale it is called in.
bool text_scan_supported(scan_mode *mode);

// Counts one input fed in pieces of any size: a character split between two pieces counts
// once. Does not count bytes (the caller knows them).
class text_scanner {
 public:
  // want_width: track line widths. limit: the best vector instructions to use where the
  // processor has them (none forces the portable loop).
  // REQUIRES: text_scan_supported gave `mode` for the current locale.
  text_scanner(scan_mode mode, bool want_width, vector_use limit = vector_use::avx512);

  // The vector instructions actually in use.
  vector_use vector_in_use() const;

  void feed(unsigned char const *p, size_t n);
  // Ends the input (an unfinished sequence is dropped) and returns lines, words, chars and
  // linelength.
  counts finish();

 private:
  friend struct scan_engine;

  scan_mode mode_;
  bool want_width_;
  vector_use vector_;
  counts c_;
  uint64_t inside_word_ = 0;  // 1 while inside a word
  uint64_t column_ = 0;
  unsigned char carry_[8];    // start of a sequence cut off at the end of the last piece
  size_t carried_ = 0;
};

}  // namespace tallo
