// Link-time wrappers that let the command-line tests produce file-system faults that a real
// disk cannot produce on demand: a reading error in the middle of a directory, and an entry
// that disappears between being read and being examined. Linked only into tave_faulty.
//
// TAVE_FAULT_READDIR_AFTER=N  the (N+1)-th read of a directory entry (counted over the whole
//                             run) fails once, with TAVE_FAULT_READDIR_ERRNO (EIO or EOVERFLOW)
// TAVE_FAULT_VANISH=NAME      status queries of any path whose last component is NAME fail
//                             with ENOENT
// TAVE_FAULT_ONE_CPU=1        the process seems to run on a single processor
// TAVE_FAULT_SLOW_STATUS=US   status queries of directory entries take US microseconds more,
//                             so that helper threads surely wake before the work is done
// TAVE_FAULT_NO_XATTR=1       every extended-attribute listing and reading fails with ENOTSUP,
//                             as on a file system without support
// TAVE_FAULT_REPORT=PATH      at exit, PATH receives three counts, one a line: the threads
//                             that made status queries, the refused listings and the refused
//                             readings
#include <dirent.h>
#include <errno.h>
#include <sched.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#ifndef SYS_listxattrat
#define SYS_listxattrat 465
#endif

namespace {

// Threads that made status queries, by id; a few suffice to tell one from several.
std::atomic<pid_t> querying_threads[64];
std::atomic<long> refused_listings;
std::atomic<long> refused_readings;

void note_querying_thread() {
  pid_t self = gettid();
  for (auto &slot : querying_threads) {
    pid_t seen = slot.load();
    if (seen == 0 && slot.compare_exchange_strong(seen, self)) return;
    if (seen == self) return;
  }
}

void write_report() {
  char const *path = getenv("TAVE_FAULT_REPORT");
  if (!path) return;
  long threads = 0;
  for (auto &slot : querying_threads) threads += slot.load() != 0;
  if (FILE *f = fopen(path, "w")) {
    fprintf(f, "%ld\n%ld\n%ld\n", threads, refused_listings.load(), refused_readings.load());
    fclose(f);
  }
}

// Registered before main registers its own exit work, so it runs after all of it.
__attribute__((constructor)) void install_report() { atexit(write_report); }

bool no_xattr() { return getenv("TAVE_FAULT_NO_XATTR") != nullptr; }

// Counts one refused call and answers it as a file system without attribute support does.
long refuse(std::atomic<long> &count) {
  ++count;
  errno = ENOTSUP;
  return -1;
}

}  // namespace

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
  note_querying_thread();
  if (vanished(path)) {
    errno = ENOENT;
    return -1;
  }
  return __real_lstat(path, st);
}

int __wrap_stat(char const *path, struct stat *st) {
  note_querying_thread();
  if (vanished(path)) {
    errno = ENOENT;
    return -1;
  }
  return __real_stat(path, st);
}

int __wrap_fstatat(int dirfd, char const *path, struct stat *st, int flags) {
  note_querying_thread();
  if (char const *slow = getenv("TAVE_FAULT_SLOW_STATUS")) usleep(atoi(slow));
  if (vanished(path)) {
    errno = ENOENT;
    return -1;
  }
  return __real_fstatat(dirfd, path, st, flags);
}

int __real_sched_getaffinity(pid_t pid, size_t size, cpu_set_t *set);
int __wrap_sched_getaffinity(pid_t pid, size_t size, cpu_set_t *set) {
  int r = __real_sched_getaffinity(pid, size, set);
  if (r == 0 && getenv("TAVE_FAULT_ONE_CPU")) {
    CPU_ZERO_S(size, set);
    CPU_SET_S(0, size, set);
  }
  return r;
}

long __real_syscall(long number, ...);
long __wrap_syscall(long number, ...) {
  va_list ap;
  va_start(ap, number);
  long a[5];
  for (long &x : a) x = va_arg(ap, long);
  va_end(ap);
  if (number == SYS_listxattrat && no_xattr()) return refuse(refused_listings);
  return __real_syscall(number, a[0], a[1], a[2], a[3], a[4]);
}

ssize_t __real_listxattr(char const *path, char *list, size_t size);
ssize_t __wrap_listxattr(char const *path, char *list, size_t size) {
  if (no_xattr()) return refuse(refused_listings);
  return __real_listxattr(path, list, size);
}

ssize_t __real_llistxattr(char const *path, char *list, size_t size);
ssize_t __wrap_llistxattr(char const *path, char *list, size_t size) {
  if (no_xattr()) return refuse(refused_listings);
  return __real_llistxattr(path, list, size);
}

ssize_t __real_getxattr(char const *path, char const *name, void *value, size_t size);
ssize_t __wrap_getxattr(char const *path, char const *name, void *value, size_t size) {
  if (no_xattr()) return refuse(refused_readings);
  return __real_getxattr(path, name, value, size);
}

ssize_t __real_lgetxattr(char const *path, char const *name, void *value, size_t size);
ssize_t __wrap_lgetxattr(char const *path, char const *name, void *value, size_t size) {
  if (no_xattr()) return refuse(refused_readings);
  return __real_lgetxattr(path, name, value, size);
}
}
