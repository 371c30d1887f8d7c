// Owner and group names by id and ids by name, cached for the life of the process: every id
// and every name is looked up in the system databases at most once, misses included.
// Returned pointers point into the cache and stay valid until exit. Not thread-safe.
// Running out of memory is fatal (xalloc_die).
#pragma once

#include <sys/types.h>

namespace tessu {

// The name of user `uid`, or null when the id has no name (or the lookup failed).
char const *getuser(uid_t uid);

// The name of group `gid`, or null.
char const *getgroup(gid_t gid);

// The id of the user called `user`, or null when there is no such user.
uid_t const *getuidbyname(char const *user);

// The id of the group called `group`, or null.
gid_t const *getgidbyname(char const *group);

}  // namespace tessu
