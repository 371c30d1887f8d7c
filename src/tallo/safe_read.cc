/*
 * Wraps read in a retry loop; a short read is returned as it is, so only 0 means end of file.
 */
#include "src/tallo/safe_read.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace tallo {

namespace {
// Some kernels reject larger single reads with EINVAL.
constexpr size_t max_read_request = 0x7FF00000;
}  // namespace

size_t safe_read(int fd, void *buffer, size_t count) {
  for (;;) {
    ssize_t result = read(fd, buffer, count);
    if (result >= 0) return static_cast<size_t>(result);
    if (errno == EINTR) continue;
    // The size test allows one shrink only: a second EINVAL is returned as an error instead of
    // looping forever.
    if (errno == EINVAL && count > max_read_request) {
      count = max_read_request;
      continue;
    }
    return SAFE_READ_ERROR;
  }
}

void fdadvise_sequential(int fd) {
  (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

}  // namespace tallo
