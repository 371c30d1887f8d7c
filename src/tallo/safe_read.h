// Reading an input descriptor the way the counter needs: interrupted reads are retried, and
// an oversized request that the kernel rejects is shrunk, so callers only see data, end of
// file or a real error.
#pragma once

#include <stddef.h>

namespace tallo {

inline constexpr size_t SAFE_READ_ERROR = static_cast<size_t>(-1);

// Bytes read (0 at end of file), or SAFE_READ_ERROR with errno set.
size_t safe_read(int fd, void *buffer, size_t count);

// Tells the kernel the whole file will be read once from start to end. Best effort: the
// result is ignored.
void fdadvise_sequential(int fd);

}  // namespace tallo
