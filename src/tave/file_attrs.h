// Extended file attributes the lister shows: non-trivial access control lists, security
// contexts and file capabilities. Each query remembers one device on which the platform
// said "unsupported" and answers at once for further files there, so a file system without
// support costs a single platform call.
#pragma once

#include <sys/stat.h>

namespace tave {

// Whether `file` carries capabilities. False with errno set on failure or when absent.
bool has_capability_cache(char const *file, struct stat const *st);

// The security context of `file` (following links when deref) into *con; 0 on success,
// -1 with errno set on failure (ENOTSUP when contexts are not available). The caller
// releases a context through free_security_context.
int getfilecon_cache(char const *file, struct stat const *st, bool deref, char **con);
void free_security_context(char *con);

// 1 when `file` has a non-trivial access control list, 0 when not, -1 with errno on error.
// errno is 0 after a plain "no list" and ENOTSUP when the file system has no support.
int file_has_acl_cache(char const *file, struct stat const *st);

}  // namespace tave
