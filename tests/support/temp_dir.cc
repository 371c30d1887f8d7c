/*
 * Creates temporary folders and small fixtures, takes trees apart again and runs shell commands
 * such as localedef. The fixture builders turn a failed system call into a recorded test failure
 * plus an exception, so callers can use the returned path without a check. remove_tree() walks
 * down into one non-empty folder at a time and climbs back through `..`; the TempDir destructor
 * calls it on its folder. make_locale() keeps its folder and the names it has built in static
 * variables for the rest of the process.
 */
#include "tests/support/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace tessu::test {
namespace {

[[noreturn]] void fixture_failure(const std::string &what) {
  ADD_FAILURE() << "fixture: " << what << ": " << std::strerror(errno);
  throw std::runtime_error(what);
}

// Clears the immutable and append-only flags of NAME in DIRFD so that it can be removed.
void clear_inode_flags(int dirfd, const char *name) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW makes it fail on a symbolic
  // link instead of reaching the target.
  int fd = openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) {
    flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  close(fd);
}

int remove_entry(int dirfd, const char *name, int flags) {
  if (unlinkat(dirfd, name, flags) == 0) return 0;
  if (errno == EPERM) {
    clear_inode_flags(dirfd, name);
    return unlinkat(dirfd, name, flags);
  }
  return -1;
}

}  // namespace

TempDir::TempDir() {
  const char *base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tessu-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) fixture_failure("mkdtemp");
  chmod(tmpl.c_str(), 0755);
  path_ = tmpl;
}

TempDir::~TempDir() { remove_tree(path_); }

std::string TempDir::write_file(std::string_view rel, std::string_view content, int mode) const {
  std::string p = *this / rel;
  int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) fixture_failure("open " + p);
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0) fixture_failure("write " + p);
    done += static_cast<size_t>(n);
  }
  // The umask may have cut bits from the mode given to open(); this sets it exactly. Mode 0000
  // works as well, since the descriptor was already open for writing.
  fchmod(fd, mode);
  close(fd);
  return p;
}

std::string TempDir::make_dir(std::string_view rel, int mode) const {
  std::string p = *this / rel;
  if (mkdir(p.c_str(), mode) != 0) fixture_failure("mkdir " + p);
  chmod(p.c_str(), mode);
  return p;
}

std::string TempDir::make_symlink(std::string_view rel, std::string_view target) const {
  std::string p = *this / rel;
  if (symlink(std::string(target).c_str(), p.c_str()) != 0) fixture_failure("symlink " + p);
  return p;
}

bool remove_tree(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // A path that is no folder is unlinked, and one that does not exist counts as removed.
  if (fd < 0) return unlink(path.c_str()) == 0 || errno == ENOENT;
  // Names of the folders between PATH and FD; the walk climbs back through "..", so only
  // one descriptor is open at any time, whatever the depth.
  std::vector<std::string> below;
  std::set<ino_t> stuck;  // folders that could not be emptied; skipped on later scans
  bool ok = true;
  for (;;) {
    fchmod(fd, 0700);
    // closedir() closes the descriptor it was given, so the scan gets a duplicate and `fd` stays
    // usable.
    int scan = dup(fd);
    DIR *dir = scan >= 0 ? fdopendir(scan) : nullptr;
    if (!dir) {
      if (scan >= 0) close(scan);
      ok = false;
      break;
    }
    std::string subdir;
    while (struct dirent *e = readdir(dir)) {
      const char *n = e->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      bool is_dir = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) {
        struct stat st;
        is_dir = fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      if (is_dir) {
        if (stuck.count(e->d_ino)) continue;
        // An empty folder goes right here; failing that, the scan stops and the walk descends into
        // it.
        if (remove_entry(fd, n, AT_REMOVEDIR) == 0) continue;
        subdir = n;
        break;
      }
      if (remove_entry(fd, n, 0) != 0) ok = false;
    }
    closedir(dir);
    if (!subdir.empty()) {
      int child = openat(fd, subdir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) {
        close(fd);
        fd = child;
        below.push_back(subdir);
        continue;
      }
      ok = false;
      struct stat st;
      if (fstatat(fd, subdir.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) stuck.insert(st.st_ino);
      continue;
    }
    if (below.empty()) break;
    // The inode number is noted before the climb, so a folder that cannot be removed is remembered
    // as stuck; without that, the parent's next scan would descend into it again and never finish.
    struct stat self;
    if (fstat(fd, &self) != 0) self.st_ino = 0;
    int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    if (parent < 0) return false;
    fd = parent;
    std::string name = below.back();
    below.pop_back();
    if (remove_entry(fd, name.c_str(), AT_REMOVEDIR) != 0) {
      ok = false;
      stuck.insert(self.st_ino);
    }
  }
  close(fd);
  if (rmdir(path.c_str()) != 0) {
    // For `/tmp/t` this gives parent `/tmp` and leaf `t`; for `/t` the parent is empty and `/` is
    // opened instead.
    std::string parent = path.substr(0, path.rfind('/'));
    std::string leaf = path.substr(path.rfind('/') + 1);
    int pfd = open(parent.empty() ? "/" : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pfd >= 0) {
      if (remove_entry(pfd, leaf.c_str(), AT_REMOVEDIR) != 0) ok = false;
      close(pfd);
    } else {
      ok = false;
    }
  }
  return ok;
}

int shell(const std::string &command) {
  int st = std::system(command.c_str());
  if (st == -1) return -1;
  // A command line whose shell is killed by signal 9 gives 128 + 9 = 137.
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::string make_locale(const std::string &input, const std::string &charmap,
                        const std::string &name) {
  static std::unique_ptr<TempDir> dir;
  static std::vector<std::string> built;
  if (!dir) dir = std::make_unique<TempDir>();
  for (const auto &b : built)
    if (b == name) return dir->path();
  std::string cmd = "localedef -i '" + input + "' -f '" + charmap + "' '" + (*dir / name) +
                    "' >/dev/null 2>&1";
  int st = shell(cmd);
  // localedef exits 1 for warnings but still writes the locale.
  struct stat sb;
  // Exit status 1 is accepted only if the locale is there on disk. A failed name is not recorded,
  // so a later call tries it again.
  if ((st != 0 && st != 1) || stat((*dir / name).c_str(), &sb) != 0) return "";
  built.push_back(name);
  return dir->path();
}

}  // namespace tessu::test
