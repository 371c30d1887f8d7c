// Reads a whole stream of NUL-terminated names into memory, for a names file small enough to
// hold, so that every name is known (and can be examined) before counting starts.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include "lib/obstack.h"

namespace tallo {

struct token_list {
  size_t count = 0;              // number of names
  char **tokens = nullptr;       // the names, then a null entry; valid after readtokens0
  size_t *lengths = nullptr;     // their lengths without the terminating NUL
  tessu::obstack bytes;          // storage of the name bytes
  tessu::obstack pointers;       // storage of `tokens`
  tessu::obstack sizes;          // storage of `lengths`
};

// Prepares an empty list.
void readtokens0_init(token_list *list);

// Reads `stream` to its end. Each NUL ends a name (consecutive NULs give empty names); a
// final name without NUL is kept; a stream ending in NUL adds no empty name. Returns false
// when the stream shows an error (the names read so far stay in the list). Memory
// exhaustion ends the process.
bool readtokens0(FILE *stream, token_list *list);

// Releases all the list's storage at once.
void readtokens0_free(token_list *list);

}  // namespace tallo
