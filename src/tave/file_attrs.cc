// Access-control-list, security-context and capability queries with per-device caches.
#include "src/tave/file_attrs.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>

#include "lib/xalloc.h"
#include "tessu_config.h"
#if HAVE_SELINUX
#include <selinux/selinux.h>
#endif

namespace tave {

namespace {

char const selinux_attr[] = "security.selinux";
char const acl_access_attr[] = "system.posix_acl_access";
char const acl_default_attr[] = "system.posix_acl_default";
char const capability_attr[] = "security.capability";

bool is_unsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP; }

// The one device each query has found without support; 0 before any such answer.
dev_t unsupported_cap_device;
dev_t unsupported_scontext_device;
dev_t unsupported_acl_device;
dev_t unlistable_device;
// A device on which a listing has succeeded; 0 before any.
dev_t listable_device;

// 1 when the attribute exists, 0 when it does not (errno 0), -1 with errno otherwise.
int has_attribute(char const *file, char const *attr, bool deref) {
  ssize_t n = deref ? getxattr(file, attr, nullptr, 0) : lgetxattr(file, attr, nullptr, 0);
  if (0 <= n) return 1;
  if (errno == ENODATA) {
    errno = 0;
    return 0;
  }
  return -1;
}

// Kernels since 6.13 list attributes relative to a directory descriptor; the call number is
// shared by every architecture that uses the common system-call table.
#if !defined SYS_listxattrat && (defined __x86_64__ || defined __aarch64__ || defined __riscv)
#define SYS_listxattrat 465
#endif
// Set once by whichever thread first finds the call missing.
std::atomic<bool> listxattrat_missing;

ssize_t list_names(file_ref &file, bool deref, char *names, size_t size) {
#ifdef SYS_listxattrat
  if (file.dirfd() != AT_FDCWD && !listxattrat_missing.load(std::memory_order_relaxed)) {
    ssize_t n = syscall(SYS_listxattrat, file.dirfd(), file.at_name(),
                        deref ? 0 : AT_SYMLINK_NOFOLLOW, names, size);
    // A sandbox that does not know the call may refuse it with EPERM instead of ENOSYS;
    // the path-based call gives the real answer either way.
    if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return n;
    listxattrat_missing.store(true, std::memory_order_relaxed);
  }
#endif
  return deref ? listxattr(file.path(), names, size) : llistxattr(file.path(), names, size);
}

}  // namespace

file_ref::~file_ref() { free(owned_); }

char const *file_ref::path() {
  if (path_) return path_;
  if (name_[0] == '/' || dirname_[0] == '\0' || (dirname_[0] == '.' && dirname_[1] == '\0'))
    return path_ = name_;
  size_t dlen = strlen(dirname_);
  size_t nlen = strlen(name_);
  bool slash = dirname_[dlen - 1] != '/';
  owned_ = static_cast<char *>(tessu::xmalloc(dlen + slash + nlen + 1));
  memcpy(owned_, dirname_, dlen);
  if (slash) owned_[dlen] = '/';
  memcpy(owned_ + dlen + slash, name_, nlen + 1);
  return path_ = owned_;
}

attr_listing list_attributes_ahead(file_ref &file, bool deref) {
  char names[4096];
  attr_listing listing{};
  listing.made = true;
  ssize_t n = list_names(file, deref, names, sizeof names);
  if (n < 0) {
    listing.err = errno;
    return listing;
  }
  attr_list &attrs = listing.attrs;
  attrs.valid = true;
  for (char const *p = names; p < names + n; p += strlen(p) + 1) {
    if (strcmp(p, selinux_attr) == 0)
      attrs.selinux = true;
    else if (strcmp(p, acl_access_attr) == 0)
      attrs.acl_access = true;
    else if (strcmp(p, acl_default_attr) == 0)
      attrs.acl_default = true;
    else if (strcmp(p, capability_attr) == 0)
      attrs.capability = true;
  }
  return listing;
}

dev_t device_known_listable() { return listable_device; }

attr_list list_file_attributes(file_ref &file, struct stat const *st, bool deref,
                               attr_listing const *ahead) {
  // A listing made ahead is used only where this call would have made it.
  if (unlistable_device != 0 && st->st_dev == unlistable_device) return attr_list{};
  int saved_errno = errno;
  attr_listing listing = ahead && ahead->made ? *ahead : list_attributes_ahead(file, deref);
  if (!listing.attrs.valid) {
    if (is_unsupported(listing.err)) {
      unlistable_device = st->st_dev;
      if (listable_device == st->st_dev) listable_device = 0;
    }
    errno = saved_errno;
    return attr_list{};
  }
  listable_device = st->st_dev;
  errno = saved_errno;
  return listing.attrs;
}

bool has_capability_cache(file_ref &file, struct stat const *st, attr_list const &attrs) {
  if (unsupported_cap_device != 0 && st->st_dev == unsupported_cap_device) {
    errno = ENOTSUP;
    return false;
  }
  if (attrs.valid && !attrs.capability) {
    errno = ENODATA;
    return false;
  }
  // A file with capabilities carries this attribute; its presence is the answer.
  int r = has_attribute(file.path(), capability_attr, true);
  if (r <= 0 && is_unsupported(errno)) unsupported_cap_device = st->st_dev;
  return r > 0;
}

int getfilecon_cache(file_ref &file, struct stat const *st, bool deref, char **con,
                     attr_list const &attrs) {
  if (unsupported_scontext_device != 0 && st->st_dev == unsupported_scontext_device) {
    errno = ENOTSUP;
    return -1;
  }
  int r;
#if HAVE_SELINUX
  if (attrs.valid && !attrs.selinux) {
    errno = ENODATA;
    return -1;
  }
  r = deref ? getfilecon(file.path(), con) : lgetfilecon(file.path(), con);
#else
  (void)file;
  (void)deref;
  (void)con;
  (void)attrs;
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

int file_has_acl_cache(file_ref &file, struct stat const *st, bool deref,
                       attr_list const &attrs) {
  if (unsupported_acl_device != 0 && st->st_dev == unsupported_acl_device) {
    errno = ENOTSUP;
    return 0;
  }
  errno = 0;
  int r;
  if (attrs.valid) {
    // The kernel drops an access list equivalent to the mode bits, so a stored one is
    // non-trivial; a default list only counts on a directory.
    r = attrs.acl_access || (S_ISDIR(st->st_mode) && attrs.acl_default);
  } else {
    r = has_attribute(file.path(), acl_access_attr, deref);
    if (r == 0 && S_ISDIR(st->st_mode)) r = has_attribute(file.path(), acl_default_attr, deref);
    if (r < 0 && (errno == EBUSY || is_unsupported(errno))) {
      if (errno == EBUSY) errno = ENOTSUP;
      r = 0;
    }
  }
  if (r <= 0 && is_unsupported(errno)) unsupported_acl_device = st->st_dev;
  return r;
}

}  // namespace tave
