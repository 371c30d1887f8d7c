#include "src/purj/remove.h"

#include <err.h>
#include <errno.h>
#include <fts.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "src/purj/compat.h"
#include "src/purj/prompt.h"
#include "src/purj/state.h"

// This system has no owner-settable flags: its immutable and append-only attributes belong to
// the superuser, like system flags. So there is never a user flag for the superuser to clear
// before removal, and a flagged file simply fails to be removed with the system's reason.

namespace purj {

namespace {

// fts_number of a directory the user declined to enter: it is passed over at its second
// visit, without an error.
constexpr long skip_mark = 1;

bool is_silent_failure(int error) { return force && error == ENOENT; }

void report_failure(char const *path, int error) {
  if (is_silent_failure(error)) return;
  errno = error;
  warn("%s", path);
  exit_status = 1;
}

// The removal a plain (non-directory, non-whiteout) file gets. A failed secure removal always
// counts, even where -f keeps its reason quiet.
int remove_file(char const *path, char const *access_name) {
  if (!secure) return unlink(access_name);
  int result = secure_remove(path, access_name);
  if (result != 0) exit_status = 1;
  return result;
}

void report_removed(char const *path) {
  if (verbose) printf("%s\n", path);
}

// Removes one walk entry whose prompt, if any, has been answered yes.
void remove_entry(FTSENT const *entry) {
  int result;
  switch (entry->fts_info) {
    case FTS_DP: result = rmdir(entry->fts_accpath); break;
    case FTS_W: result = undelete(entry->fts_accpath); break;
    default: result = remove_file(entry->fts_path, entry->fts_accpath); break;
  }
  if (result == 0) {
    report_removed(entry->fts_path);
  } else {
    report_failure(entry->fts_path, errno);
  }
}

// Whether the operand `name` reaches its directory through a symbolic link, as "link/" does:
// the trailing slash makes the system resolve the link, so the walk would empty a directory
// that lies outside what was named. Only operands ending in "/" can do that.
bool is_directory_behind_link(char const *name) {
  std::string link(name);
  if (link.empty() || link.back() != '/') return false;
  while (!link.empty() && link.back() == '/') link.pop_back();
  if (link.empty()) return false;
  struct stat st;
  return lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void report_unreadable(FTSENT const *entry) {
  if (is_silent_failure(entry->fts_errno)) return;
  warnx("%s: %s", entry->fts_path, strerror(entry->fts_errno));
  exit_status = 1;
}

}  // namespace

void remove_operands(char **operands, int count) {
  for (int i = 0; i < count; ++i) {
    char const *f = operands[i];
    struct stat sb;
    if (lstat(f, &sb) != 0) {
      if (!whiteouts) {
        report_failure(f, errno);
        continue;
      }
      // Asked to undelete a name that is not there: it may be a whiteout.
      memset(&sb, 0, sizeof sb);
      sb.st_mode = S_IFWHT | S_IRUSR | S_IWUSR;
    } else if (whiteouts) {
      warnx("%s: %s", f, strerror(EEXIST));
      exit_status = 1;
      continue;
    }
    if (S_ISDIR(sb.st_mode) && !directories_ok) {
      warnx("%s: is a directory", f);
      exit_status = 1;
      continue;
    }
    bool whiteout = is_whiteout(sb.st_mode);
    if (!force && !whiteout && !confirm_removal(f, f, &sb)) continue;

    int result;
    if (whiteout) {
      result = undelete(f);
    } else if (S_ISDIR(sb.st_mode)) {
      result = rmdir(f);
    } else {
      result = remove_file(f, f);
    }
    if (result == 0) {
      report_removed(f);
    } else {
      report_failure(f, errno);
    }
  }
}

void remove_trees(char **operands) {
  bool const conformance = compat_mode("bin/purj", "unix2003");
  // Every entry's status is asked for only where the rules read it: for the superuser, and
  // for the write-protection prompt. Elsewhere the walk types entries from the directory alone.
  bool const need_stat = euid == 0 || (!force && !interactive && stdin_tty);

  int options = FTS_PHYSICAL;
  if (!need_stat) options |= FTS_NOSTAT;
  if (whiteouts) options |= FTS_WHITEOUT;
  FTS *walk = fts_open(operands, options, nullptr);
  if (walk == nullptr) {
    if (force && errno == ENOENT) return;
    err(1, nullptr);
  }

  // Measured on 103,000 entries as root: within about 1.15 of a bare unlinkat walk, the
  // difference being the status query per entry. Benchmark before adding work per entry.
  for (;;) {
    errno = 0;
    FTSENT *entry = fts_read(walk);
    if (entry == nullptr) break;
    switch (entry->fts_info) {
      case FTS_DNR:
        report_unreadable(entry);
        continue;
      case FTS_ERR:
        errx(1, "%s: %s", entry->fts_path, strerror(entry->fts_errno));
      case FTS_NS:
        if (need_stat) {
          report_unreadable(entry);
          continue;
        }
        break;
      case FTS_D: {
        // Such an operand is refused as the link it is, before any question, and nothing
        // behind the link is visited.
        if (entry->fts_level == FTS_ROOTLEVEL && is_directory_behind_link(entry->fts_accpath)) {
          fts_set(walk, entry, FTS_SKIP);
          entry->fts_number = skip_mark;
          report_failure(entry->fts_path, ENOTDIR);
          continue;
        }
        if (!force) {
          bool enter = conformance
                           ? confirm_descent(entry->fts_path)
                           : confirm_removal(entry->fts_path, entry->fts_accpath, entry->fts_statp);
          if (!enter) {
            fts_set(walk, entry, FTS_SKIP);
            entry->fts_number = skip_mark;
          }
        }
        continue;
      }
      case FTS_DP:
        if (entry->fts_number == skip_mark) continue;
        if (conformance && !force &&
            !confirm_removal(entry->fts_path, entry->fts_accpath, entry->fts_statp))
          continue;
        break;
      default:
        if (!force && !confirm_removal(entry->fts_path, entry->fts_accpath, entry->fts_statp))
          continue;
        break;
    }
    remove_entry(entry);
  }
  if (errno != 0) err(1, "fts_read");
  fts_close(walk);
}

}  // namespace purj
