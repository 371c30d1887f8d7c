// A read() and a close() that fail on request, linked into a test build of the counter with
// -Wl,--wrap=read,--wrap=close:
// - with TALLO_TEST_READ_LIMIT=N set, reading a regular file larger than N bytes stops with
//   EIO once N bytes of it have been read;
// - with TALLO_TEST_CLOSE_EIO set, closing a descriptor above 2 releases it and then fails
//   with EIO, as a file system that reports a late write-back or network error does;
// - with TALLO_TEST_VANISH=NAME set, the file NAME is removed just before it is opened, as
//   if another process had removed it after it was examined.

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" ssize_t __real_read(int fd, void *buf, size_t count);
extern "C" int __real_close(int fd);
extern "C" int __real_open(char const *name, int flags, ...);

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

extern "C" int __wrap_close(int fd) {
  static bool const fail = getenv("TALLO_TEST_CLOSE_EIO") != nullptr;
  int result = __real_close(fd);
  if (!fail || fd <= STDERR_FILENO || result != 0) return result;
  errno = EIO;
  return -1;
}

extern "C" int __wrap_open(char const *name, int flags, ...) {
  static char const *vanish = getenv("TALLO_TEST_VANISH");
  if (vanish && strcmp(name, vanish) == 0) unlink(name);
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  return __real_open(name, flags, mode);
}
