#include "src/purj/compat.h"

#include <err.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace purj {

namespace {

struct flag_name {
  unsigned long bit;
  char const *name;
};

// Only the flags this system can hold have names.
constexpr flag_name flag_names[] = {
    {SF_IMMUTABLE, "schg"},
    {SF_APPEND, "sappnd"},
};

// Writes every byte of [buf, buf + len) at `offset`, retrying short writes.
bool write_all_at(int fd, char const *buf, size_t len, off_t offset) {
  while (len > 0) {
    ssize_t n = pwrite(fd, buf, len, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    buf += n;
    len -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// One pass of zeros over [from, to) of fd.
bool overwrite_range(int fd, off_t from, off_t to) {
  static char const zeros[1 << 16] = {};
  for (off_t done = from; done < to;) {
    size_t chunk = static_cast<size_t>(to - done) < sizeof zeros ? static_cast<size_t>(to - done)
                                                                 : sizeof zeros;
    if (!write_all_at(fd, zeros, chunk, done)) return false;
    done += static_cast<off_t>(chunk);
  }
  return true;
}

// One pass of zeros over the data of the first `size` bytes of fd, then a flush to the device.
// Holes hold no data, and writing them would allocate the file's whole length: a large sparse
// file could fill the file system and then stay behind. A file system that cannot tell holes
// apart has its whole length overwritten.
bool overwrite_and_flush(int fd, off_t size) {
  for (off_t at = 0; at < size;) {
    off_t data = lseek(fd, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      if (errno != EINVAL && errno != ENOTSUP) return false;
      data = at;
    }
    if (data >= size) break;
    off_t hole = lseek(fd, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    if (!overwrite_range(fd, data, hole)) return false;
    at = hole;
  }
  return fsync(fd) == 0;
}

// The other names of a file with several hard links still hold its data, so overwriting
// it would destroy theirs: the name is only unlinked.
int unlink_shared(char const *shown, char const *access_name) {
  warnx("%s: has other links, not overwritten", shown);
  return unlink(access_name);
}

}  // namespace

int get_file_flags(char const *path, unsigned long *flags) {
  struct statx stx;
  // The attributes come back whatever the mask asks for; asking for the type alone keeps
  // the query cheap.
  if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &stx) != 0)
    return -1;
  unsigned long word = 0;
  if (stx.stx_attributes & STATX_ATTR_IMMUTABLE) word |= SF_IMMUTABLE;
  if (stx.stx_attributes & STATX_ATTR_APPEND) word |= SF_APPEND;
  *flags = word;
  return 0;
}

char *fflagstostr(unsigned long flags) {
  size_t len = 1;
  for (auto const &f : flag_names) len += strlen(f.name) + 1;
  char *text = static_cast<char *>(malloc(len));
  if (text == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  char *p = text;
  for (auto const &f : flag_names) {
    if ((flags & f.bit) == 0) continue;
    if (p != text) *p++ = ',';
    p = stpcpy(p, f.name);
  }
  *p = '\0';
  return text;
}

void strmode(mode_t mode, char *buf) {
  char type = '?';
  switch (mode & S_IFMT) {
    case S_IFREG: type = '-'; break;
    case S_IFDIR: type = 'd'; break;
    case S_IFLNK: type = 'l'; break;
    case S_IFCHR: type = 'c'; break;
    case S_IFBLK: type = 'b'; break;
    case S_IFIFO: type = 'p'; break;
    case S_IFSOCK: type = 's'; break;
    case S_IFWHT: type = 'w'; break;
  }
  buf[0] = type;
  buf[1] = (mode & S_IRUSR) ? 'r' : '-';
  buf[2] = (mode & S_IWUSR) ? 'w' : '-';
  buf[3] = (mode & S_ISUID) ? ((mode & S_IXUSR) ? 's' : 'S') : ((mode & S_IXUSR) ? 'x' : '-');
  buf[4] = (mode & S_IRGRP) ? 'r' : '-';
  buf[5] = (mode & S_IWGRP) ? 'w' : '-';
  buf[6] = (mode & S_ISGID) ? ((mode & S_IXGRP) ? 's' : 'S') : ((mode & S_IXGRP) ? 'x' : '-');
  buf[7] = (mode & S_IROTH) ? 'r' : '-';
  buf[8] = (mode & S_IWOTH) ? 'w' : '-';
  buf[9] = (mode & S_ISVTX) ? ((mode & S_IXOTH) ? 't' : 'T') : ((mode & S_IXOTH) ? 'x' : '-');
  buf[10] = ' ';
  buf[11] = '\0';
}

// A name is handed out from the C library's own record, which lasts until the next lookup
// of the same kind, so no name is ever cut short; only a number needs storage here.
char const *user_from_uid(uid_t uid) {
  static char number[24];
  struct passwd const *pw = getpwuid(uid);
  if (pw != nullptr) return pw->pw_name;
  snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(uid));
  return number;
}

char const *group_from_gid(gid_t gid) {
  static char number[24];
  struct group const *gr = getgrgid(gid);
  if (gr != nullptr) return gr->gr_name;
  snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(gid));
  return number;
}

int undelete(char const *) {
  errno = ENOTSUP;
  return -1;
}

int secure_remove(char const *shown, char const *access_name) {
  struct stat st;
  if (lstat(access_name, &st) != 0) return -1;
  // Only a regular file's data is ours to overwrite; opening a device or a FIFO could do
  // something, and a link's target is not the name being removed.
  if (!S_ISREG(st.st_mode)) return unlink(access_name);
  // Such a file is never overwritten, so it need not be writable: it only loses this name.
  if (st.st_nlink > 1) return unlink_shared(shown, access_name);

  int fd = open(access_name, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // Decide on what was opened: the name may have been replaced since the lstat.
  if (fstat(fd, &st) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return unlink(access_name);
  }
  if (st.st_nlink > 1) {
    close(fd);
    return unlink_shared(shown, access_name);
  }
  if (!overwrite_and_flush(fd, st.st_size)) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  if (close(fd) != 0) return -1;
  return unlink(access_name);
}

bool compat_mode(char const *, char const *) {
  char const *setting = getenv("PURJ_COMPAT_MODE");
  return setting == nullptr || strcmp(setting, "legacy") != 0;
}

}  // namespace purj
