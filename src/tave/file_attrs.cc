// Access-control-list, security-context and capability queries with per-device caches.
#include "src/tave/file_attrs.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/xattr.h>

#include "tessu_config.h"
#if HAVE_SELINUX
#include <selinux/selinux.h>
#endif

namespace tave {

namespace {

bool is_unsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP; }

// The one device each query has found without support; 0 before any such answer.
dev_t unsupported_cap_device;
dev_t unsupported_scontext_device;
dev_t unsupported_acl_device;

bool has_acl_attribute(char const *file, char const *attr) {
  ssize_t n = lgetxattr(file, attr, nullptr, 0);
  if (n >= 0) return true;
  return false;
}

}  // namespace

bool has_capability_cache(char const *file, struct stat const *st) {
  if (unsupported_cap_device != 0 && st->st_dev == unsupported_cap_device) {
    errno = ENOTSUP;
    return false;
  }
  // A file with capabilities carries this attribute; its mere presence is the answer.
  ssize_t n = getxattr(file, "security.capability", nullptr, 0);
  bool has = n > 0;
  if (!has) {
    if (n == 0) errno = ENODATA;
    if (is_unsupported(errno)) unsupported_cap_device = st->st_dev;
  }
  return has;
}

int getfilecon_cache(char const *file, struct stat const *st, bool deref, char **con) {
  if (unsupported_scontext_device != 0 && st->st_dev == unsupported_scontext_device) {
    errno = ENOTSUP;
    return -1;
  }
  int r;
#if HAVE_SELINUX
  r = deref ? getfilecon(file, con) : lgetfilecon(file, con);
#else
  (void)file;
  (void)deref;
  (void)con;
  errno = ENOTSUP;
  r = -1;
#endif
  if (r < 0 && is_unsupported(errno)) unsupported_scontext_device = st->st_dev;
  return r;
}

void free_security_context(char *con) {
#if HAVE_SELINUX
  freecon(con);
#else
  free(con);
#endif
}

int file_has_acl_cache(char const *file, struct stat const *st) {
  if (unsupported_acl_device != 0 && st->st_dev == unsupported_acl_device) {
    errno = ENOTSUP;
    return 0;
  }
  errno = 0;
  int r = 0;
  if (has_acl_attribute(file, "system.posix_acl_access")) {
    r = 1;
  } else if (errno == ENODATA) {
    errno = 0;
    if (S_ISDIR(st->st_mode) && has_acl_attribute(file, "system.posix_acl_default"))
      r = 1;
    else if (errno == ENODATA)
      errno = 0;
  }
  if (r == 0 && errno != 0) {
    if (errno == EBUSY || is_unsupported(errno)) {
      if (is_unsupported(errno)) unsupported_acl_device = st->st_dev;
      if (errno == EBUSY) errno = ENOTSUP;
    } else {
      r = -1;
    }
  }
  return r;
}

}  // namespace tave
