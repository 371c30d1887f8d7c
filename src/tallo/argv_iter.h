// One source of input names for the counter's loop: either an array of names ended by a null
// entry (the operands, or a names file read whole) or a stream of NUL-terminated names read one
// at a time, so that an arbitrarily long names list needs memory for one name only.
#pragma once

#include <stddef.h>
#include <stdio.h>

namespace tallo {

enum argv_iter_err {
  ITER_OK = 1,          // a name is returned
  ITER_EOF = 2,         // no more names
  ITER_NO_MEMORY = 3,
  ITER_READ_ERROR = 4,  // errno tells why
};

struct argv_iterator;

// Iterators over `argv` (ended by a null entry; not copied) or over `stream` (not owned).
// Return null when memory is exhausted.
argv_iterator *argv_iter_init_argv(char **argv);
argv_iterator *argv_iter_init_stream(FILE *stream);

// The next name and ITER_OK, or null with the reason in *err. A name from a stream stays valid
// until the next call; a final name without NUL is still returned.
char *argv_iter(argv_iterator *ai, argv_iter_err *err);

// Array: entries consumed so far. Stream: names returned so far. Inside the loop this is the
// 1-based position of the current name.
size_t argv_iter_n_args(argv_iterator const *ai);

// Releases the iterator and its name buffer.
void argv_iter_free(argv_iterator *ai);

}  // namespace tallo
