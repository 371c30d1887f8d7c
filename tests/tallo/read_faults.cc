// A read() that fails on request, linked into a test build of the counter with
// -Wl,--wrap=read: with TALLO_TEST_READ_LIMIT=N set, reading a regular file larger than N
// bytes stops with EIO once N bytes of it have been read.

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" ssize_t __real_read(int fd, void *buf, size_t count);

extern "C" ssize_t __wrap_read(int fd, void *buf, size_t count) {
  static char const *limit_text = getenv("TALLO_TEST_READ_LIMIT");
  struct stat st;
  if (!limit_text || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return __real_read(fd, buf, count);
  off_t limit = static_cast<off_t>(strtoul(limit_text, nullptr, 10));
  off_t offset = lseek(fd, 0, SEEK_CUR);
  if (st.st_size <= limit || offset < 0) return __real_read(fd, buf, count);
  if (offset >= limit) {
    errno = EIO;
    return -1;
  }
  size_t room = static_cast<size_t>(limit - offset);
  return __real_read(fd, buf, count < room ? count : room);
}
