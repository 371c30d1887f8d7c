/*
 * Splits, joins and looks up file names as plain C strings. Both dir_len and mfile_name_concat
 * build on last_component: the first trims the slashes in front of the component, and mdir_name
 * copies that many bytes; the second uses it to drop the folder's trailing slashes. Functions that
 * create a string hand it to the caller, who releases it with free.
 */
#include "lib/filename.h"

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "lib/xalloc.h"

namespace tessu {

char *last_component(char const *name) {
  char const *base = name;
  while (*base == '/') base++;
  bool saw_slash = false;
  for (char const *p = base; *p; p++) {
    if (*p == '/') {
      saw_slash = true;
    } else if (saw_slash) {
      // The start moves only when another character follows a slash, so trailing slashes never
      // move it: in "a/b//" it goes to index 2 and stays there.
      base = p;
      saw_slash = false;
    }
  }
  return const_cast<char *>(base);
}

size_t base_len(char const *base) {
  size_t len = strlen(base);
  while (len > 1 && base[len - 1] == '/') len--;
  return len;
}

size_t dir_len(char const *name) {
  // One leading slash is kept as the root: for "//a" the component starts at 2 and the length
  // stops at 1, giving "/".
  size_t prefix_length = name[0] == '/' ? 1 : 0;
  size_t length = last_component(name) - name;
  while (length > prefix_length && name[length - 1] == '/') length--;
  return length;
}

char *mdir_name(char const *name) {
  size_t length = dir_len(name);
  bool append_dot = length == 0;
  char *dir = static_cast<char *>(malloc(length + append_dot + 1));
  if (!dir) return nullptr;
  memcpy(dir, name, length);
  if (append_dot) dir[length++] = '.';
  dir[length] = '\0';
  return dir;
}

char *dir_name(char const *name) {
  char *dir = mdir_name(name);
  if (!dir) xalloc_die();
  return dir;
}

char *mfile_name_concat(char const *dir, char const *base, char **base_in_result) {
  char const *dirbase = last_component(dir);
  size_t dirbaselen = base_len(dirbase);
  size_t dirlen = dirbase - dir + dirbaselen;
  bool needs_separator = dirbaselen != 0 && dirbase[dirbaselen - 1] != '/';

  bool base_is_absolute = base[0] == '/';
  while (*base == '/') base++;
  size_t baselen = strlen(base);

  char *result = static_cast<char *>(malloc(dirlen + needs_separator + baselen + 1));
  if (!result) return nullptr;
  char *p = static_cast<char *>(mempcpy(result, dir, dirlen));
  if (needs_separator) *p++ = '/';
  // An absolute name is shown starting at the separator; with an empty folder part there is
  // no separator, and the name starts the result.
  if (base_in_result) *base_in_result = base_is_absolute && p > result ? p - 1 : p;
  memcpy(p, base, baselen + 1);
  return result;
}

char *file_name_concat(char const *dir, char const *base, char **base_in_result) {
  char *result = mfile_name_concat(dir, base, base_in_result);
  if (!result) xalloc_die();
  return result;
}

char *areadlink_with_size(char const *file, size_t size) {
  // A link's st_size can be wrong (some file systems report 0), so it is only a first guess.
  constexpr size_t trusted_max = 1024;
  // The extra byte lets a correct hint succeed at once, since a target that fills the buffer
  // counts as possibly cut. Comparing before adding keeps a huge size from wrapping to 0.
  size_t buf_size = size < trusted_max + 1 ? size + 1 : trusted_max + 1;
  constexpr size_t largest = SSIZE_MAX;
  for (;;) {
    char *buffer = static_cast<char *>(malloc(buf_size));
    if (!buffer) return nullptr;
    ssize_t r = readlink(file, buffer, buf_size);
    if (r < 0 && errno != ERANGE) {
      // free may change errno, which the caller reads.
      int saved = errno;
      free(buffer);
      errno = saved;
      return nullptr;
    }
    if (r >= 0 && static_cast<size_t>(r) < buf_size) {
      buffer[r] = '\0';
      return buffer;
    }
    free(buffer);
    if (buf_size <= largest / 2) {
      buf_size *= 2;
    } else if (buf_size < largest) {
      buf_size = largest;
    } else {
      errno = ENOMEM;
      return nullptr;
    }
  }
}

char *xgetcwd() {
  char *cwd = getcwd(nullptr, 0);
  if (!cwd && errno == ENOMEM) xalloc_die();
  return cwd;
}

char *xgethostname() {
  size_t size = 34;
  char *name = static_cast<char *>(xmalloc(size));
  for (;;) {
    name[size - 1] = '\0';
    name[size - 2] = '\0';
    errno = 0;
    // Only size - 1 bytes are offered, and the last of them was zeroed; if it is still zero, the
    // name ended before the limit and is complete. Otherwise, or when the error hints at a short
    // buffer, the loop retries with a larger one.
    if (gethostname(name, size - 1) == 0) {
      if (!name[size - 2]) return name;
    } else if (errno != 0 && errno != ENAMETOOLONG && errno != EINVAL && errno != ENOMEM) {
      int saved = errno;
      free(name);
      errno = saved;
      return nullptr;
    }
    name = static_cast<char *>(x2realloc(name, &size));
  }
}

}  // namespace tessu
