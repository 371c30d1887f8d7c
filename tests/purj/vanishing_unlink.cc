// Link-time stand-in for unlink used by one test build of purj: the name is removed, but the
// call reports ENOENT, as when another process removed the file a moment earlier. That race
// cannot be produced on demand for real.
#include <errno.h>
#include <unistd.h>

extern "C" int __real_unlink(char const *path);

extern "C" int __wrap_unlink(char const *path) {
  if (__real_unlink(path) != 0) return -1;
  errno = ENOENT;
  return -1;
}
