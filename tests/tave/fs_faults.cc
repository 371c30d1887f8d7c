// Link-time wrappers that let the command-line tests produce file-system faults that a real
// disk cannot produce on demand: a reading error in the middle of a directory, and an entry
// that disappears between being read and being examined. Linked only into tave_faulty.
//
// TAVE_FAULT_READDIR_AFTER=N  the (N+1)-th read of a directory entry (counted over the whole
//                             run) fails once, with TAVE_FAULT_READDIR_ERRNO (EIO or EOVERFLOW)
// TAVE_FAULT_VANISH=NAME      status queries of any path whose last component is NAME fail
//                             with ENOENT
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

extern "C" {
struct dirent *__real_readdir(DIR *dirp);
int __real_lstat(char const *path, struct stat *st);
int __real_stat(char const *path, struct stat *st);
int __real_fstatat(int dirfd, char const *path, struct stat *st, int flags);

struct dirent *__wrap_readdir(DIR *dirp) {
  static long reads;
  char const *after = getenv("TAVE_FAULT_READDIR_AFTER");
  if (after && reads++ == atol(after)) {
    char const *e = getenv("TAVE_FAULT_READDIR_ERRNO");
    errno = e && strcmp(e, "EOVERFLOW") == 0 ? EOVERFLOW : EIO;
    return nullptr;
  }
  return __real_readdir(dirp);
}

static bool vanished(char const *path) {
  char const *name = getenv("TAVE_FAULT_VANISH");
  if (!name) return false;
  char const *slash = strrchr(path, '/');
  return strcmp(slash ? slash + 1 : path, name) == 0;
}

int __wrap_lstat(char const *path, struct stat *st) {
  if (vanished(path)) {
    errno = ENOENT;
    return -1;
  }
  return __real_lstat(path, st);
}

int __wrap_stat(char const *path, struct stat *st) {
  if (vanished(path)) {
    errno = ENOENT;
    return -1;
  }
  return __real_stat(path, st);
}

int __wrap_fstatat(int dirfd, char const *path, struct stat *st, int flags) {
  if (vanished(path)) {
    errno = ENOENT;
    return -1;
  }
  return __real_fstatat(dirfd, path, st, flags);
}
}
