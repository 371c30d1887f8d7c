// Counting newline bytes in a buffer, the whole job of `tallo -l`: a vectorised loop where
// the processor has the instructions (chosen once at run time), a portable loop elsewhere.
#pragma once

#include <stddef.h>

#include "src/tallo/vector_use.h"

namespace tallo {

// Number of '\n' bytes in the n bytes at p. `use_memchr` is the portable loop's state (see
// below), kept by the caller across the buffers of one input; the vectorised loop ignores it.
size_t count_newlines(char const *p, size_t n, bool *use_memchr);

// As count_newlines with vector instructions up to `limit` (for tests of every path).
size_t count_newlines_using(vector_use limit, char const *p, size_t n, bool *use_memchr);

// The portable loop, also the reference for the vectorised one. `use_memchr` carries the
// per-buffer choice between memchr and a byte loop (start with false); it is updated from
// this buffer's average line length.
size_t count_newlines_portable(char const *p, size_t n, bool *use_memchr);

}  // namespace tallo
