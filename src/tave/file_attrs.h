// Extended file attributes the lister shows: non-trivial access control lists, security
// contexts and file capabilities. Each query remembers one device on which the platform
// said "unsupported" and answers at once for further files there, so a file system without
// support costs a single platform call.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

namespace tave {

// A file as the lister examines it: an entry of a directory being read, named by the
// directory's descriptor and the entry's name, or an operand named by its path. The status and
// attribute-listing calls resolve the short name against the descriptor, which costs one
// component instead of a whole path; the few calls that only take a path, and diagnostics,
// get the full name, which is built on first use.
class file_ref {
 public:
  // DIRFD is AT_FDCWD for an operand; then NAME is used as DIRNAME/NAME throughout.
  file_ref(int dirfd, char const *dirname, char const *name)
      : dirfd_(dirfd), dirname_(dirname), name_(name) {}
  ~file_ref();
  file_ref(file_ref const &) = delete;
  file_ref &operator=(file_ref const &) = delete;

  int dirfd() const { return dirfd_; }
  // The name relative to dirfd().
  char const *at_name() { return dirfd_ == AT_FDCWD ? path() : name_; }
  // The name under which the file is reported: entries of "." go by their bare names.
  char const *path();

 private:
  int dirfd_;
  char const *dirname_;
  char const *name_;
  char const *path_ = nullptr;
  char *owned_ = nullptr;
};

// The extended attributes one listing of a file's attribute names reported. When `valid`,
// the queries below answer "absent" for a missing attribute without asking the platform,
// which saves one or two calls per file on the common file without any.
struct attr_list {
  bool valid;
  bool selinux;
  bool acl_access;
  bool acl_default;
  bool capability;
};

// One listing of a file's attribute names as the platform answered it: when `made`, either
// `attrs` (valid) or the error number `err`.
struct attr_listing {
  bool made;
  int err;
  attr_list attrs;
};

// Lists the attribute names of `file` now, consulting and changing no cache, so that it may
// run on any thread ahead of the file's turn.
attr_listing list_attributes_ahead(file_ref &file, bool deref);

// A device on which a listing has succeeded, 0 before any: listings of files there may be
// made ahead without risking more than one failed query on a device without support.
dev_t device_known_listable();

// Lists the attribute names of `file` (following links when deref), or takes the listing
// made ahead when there is one. `valid` is false when the list could not be read, or when the
// device is known to have no support; the queries then ask the platform one by one as usual.
attr_list list_file_attributes(file_ref &file, struct stat const *st, bool deref,
                               attr_listing const *ahead = nullptr);

// Whether `file` carries capabilities. False with errno set on failure or when absent.
bool has_capability_cache(file_ref &file, struct stat const *st, attr_list const &attrs);

// The security context of `file` (following links when deref) into *con; 0 on success,
// -1 with errno set on failure (ENOTSUP when contexts are not available). The caller
// releases a context through free_security_context.
int getfilecon_cache(file_ref &file, struct stat const *st, bool deref, char **con,
                     attr_list const &attrs);
void free_security_context(char *con);

// 1 when `file` has a non-trivial access control list, 0 when not, -1 with errno on error.
// errno is 0 after a plain "no list" and ENOTSUP when the file system has no support.
int file_has_acl_cache(file_ref &file, struct stat const *st, bool deref,
                       attr_list const &attrs);

}  // namespace tave
