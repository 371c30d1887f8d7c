#include "lib/canonicalize.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "lib/file_set.h"
#include "lib/filename.h"
#include "lib/hash.h"
#include "lib/xalloc.h"

namespace tessu {

namespace {

constexpr size_t path_max_guess = 4096;

// The kernel gives up on a name after following this many links, so a name that needs more
// cannot be opened anyway. The bound also ends links whose expansion only ever grows
// (l -> l/x), which the (input, link) pairs never catch because the input differs each time.
constexpr int max_links_followed = 40;

// A NUL-terminated text grown with xrealloc.
struct text_buffer {
  char *data = nullptr;
  size_t size = 0;

  // Makes room for `more` bytes after the first `used`, growing by at least path_max_guess.
  void reserve_after(size_t used, size_t more) {
    if (used + more < size) return;
    size_t grow = more + 1 > path_max_guess ? more + 1 : path_max_guess;
    size = used + grow > size + grow ? used + grow : size + grow;
    data = static_cast<char *>(xrealloc(data, size));
  }
};

// The state of one canonicalisation: the result so far, the input still to walk (after a
// link, a copy in `extra`), and the links met so far for loop detection.
struct walk {
  text_buffer result;
  size_t dest = 0;  // length of the result so far
  text_buffer extra;
  Hash_table *links = nullptr;
  int links_followed = 0;

  ~walk() {
    free(result.data);
    free(extra.data);
    if (links) hash_free(links);
  }

  // Drops the last component of the result, never going above the root.
  void drop_last_component() {
    if (dest > 1) {
      for (--dest; dest > 0 && result.data[dest - 1] != '/'; --dest) {
      }
    }
  }

  // The same link met again with the same input text means the walk goes round in circles;
  // the same link with different input does not (a/l/../l is fine).
  bool seen_before(char const *input, struct stat const *st) {
    if (!links) {
      links = hash_initialize(7, nullptr, triple_hash, triple_compare_ino_str, triple_free);
      if (!links) xalloc_die();
    }
    if (seen_file(links, input, st)) return true;
    record_file(links, input, st);
    return false;
  }

  // Makes `target` followed by `rest` the new input and returns it.
  // `input` is the current input, which `rest` points into.
  char *splice_input(char const *target, char const *input, char const *rest) {
    size_t n = strlen(target);
    size_t len = strlen(rest);
    bool rest_in_extra = input == extra.data;
    size_t rest_offset = rest - input;
    extra.reserve_after(0, n + len + 1);
    if (rest_in_extra) rest = extra.data + rest_offset;
    memmove(extra.data + n, rest, len + 1);
    memcpy(extra.data, target, n);
    return extra.data;
  }
};

}  // namespace

char *canonicalize_filename_mode(char const *name, int mode) {
  int can_mode = mode & CAN_MODE_MASK;
  bool logical = mode & CAN_NOLINKS;
  if ((can_mode & (can_mode - 1)) != 0 || !name) {
    errno = EINVAL;
    return nullptr;
  }
  if (name[0] == '\0') {
    errno = ENOENT;
    return nullptr;
  }

  walk w;
  if (name[0] != '/') {
    char *cwd = xgetcwd();
    if (!cwd) return nullptr;
    w.result.data = cwd;
    w.dest = strlen(cwd);
    w.result.size = w.dest + 1;
    w.result.reserve_after(w.dest, w.dest + 1 < path_max_guess ? path_max_guess - w.dest : 1);
  } else {
    w.result.reserve_after(0, path_max_guess - 1);
    w.result.data[0] = '/';
    w.dest = 1;
  }

  int saved_errno = 0;
  char const *input = name;
  for (char const *start = name, *end; *start; start = end) {
    while (*start == '/') ++start;
    for (end = start; *end && *end != '/'; ++end) {
    }
    size_t len = end - start;
    if (len == 0) break;
    if (len == 1 && start[0] == '.') continue;
    if (len == 2 && start[0] == '.' && start[1] == '.') {
      w.drop_last_component();
      continue;
    }

    char *rname = w.result.data;
    if (rname[w.dest - 1] != '/') {
      w.result.reserve_after(w.dest, 1);
      w.result.data[w.dest++] = '/';
    }
    w.result.reserve_after(w.dest, len);
    rname = w.result.data;
    memcpy(rname + w.dest, start, len);
    w.dest += len;
    rname[w.dest] = '\0';

    if (logical && can_mode == CAN_MISSING) continue;

    struct stat st;
    if ((logical ? stat(rname, &st) : lstat(rname, &st)) != 0) {
      saved_errno = errno;
      if (can_mode == CAN_EXISTING) break;
      if (can_mode == CAN_ALL_BUT_LAST) {
        if (end[strspn(end, "/")] || saved_errno != ENOENT) break;
        saved_errno = 0;
        continue;
      }
      saved_errno = 0;
      st.st_mode = 0;
    }

    if (S_ISLNK(st.st_mode)) {
      if (w.seen_before(input, &st) || ++w.links_followed > max_links_followed) {
        if (can_mode == CAN_MISSING) continue;
        saved_errno = ELOOP;
        break;
      }
      char *target = areadlink_with_size(rname, st.st_size);
      if (!target) {
        if (can_mode == CAN_MISSING && errno != ENOMEM) continue;
        saved_errno = errno;
        break;
      }
      input = end = w.splice_input(target, input, end);
      if (target[0] == '/')
        w.dest = 1;
      else
        w.drop_last_component();
      free(target);
    } else if (!S_ISDIR(st.st_mode) && *end && can_mode != CAN_MISSING) {
      saved_errno = ENOTDIR;
      break;
    }
  }
  if (saved_errno != 0) {
    errno = saved_errno;
    return nullptr;
  }

  if (w.dest > 1 && w.result.data[w.dest - 1] == '/') --w.dest;
  w.result.data[w.dest] = '\0';
  char *result = static_cast<char *>(xrealloc(w.result.data, w.dest + 1));
  w.result.data = nullptr;
  return result;
}

}  // namespace tessu
