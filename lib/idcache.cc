#include "lib/idcache.h"

#include <grp.h>
#include <pwd.h>
#include <stddef.h>
#include <string.h>

#include "lib/xalloc.h"

namespace tessu {

namespace {

// One cache entry, allocated with its name inline so that an entry is one allocation.
struct userid {
  union {
    uid_t u;
    gid_t g;
  } id;
  userid *next;
  char name[];
};

// Newest entry first; never freed.
userid *user_alist;
userid *nouser_alist;
userid *group_alist;
userid *nogroup_alist;

userid *new_entry(char const *name, userid **list) {
  size_t len = strlen(name);
  auto *entry = static_cast<userid *>(xmalloc(offsetof(userid, name) + len + 1));
  memcpy(entry->name, name, len + 1);
  entry->next = *list;
  *list = entry;
  return entry;
}

// The first byte is compared before the full comparison: most names differ there.
userid *find_name(userid *list, char const *name) {
  for (; list; list = list->next)
    if (list->name[0] == name[0] && strcmp(list->name, name) == 0) return list;
  return nullptr;
}

}  // namespace

char const *getuser(uid_t uid) {
  userid *entry = user_alist;
  while (entry && entry->id.u != uid) entry = entry->next;
  if (!entry) {
    // A failed or empty lookup is cached as an empty name, so it is never repeated.
    passwd const *pw = getpwuid(uid);
    entry = new_entry(pw && pw->pw_name ? pw->pw_name : "", &user_alist);
    entry->id.u = uid;
  }
  return entry->name[0] ? entry->name : nullptr;
}

char const *getgroup(gid_t gid) {
  userid *entry = group_alist;
  while (entry && entry->id.g != gid) entry = entry->next;
  if (!entry) {
    group const *gr = getgrgid(gid);
    entry = new_entry(gr && gr->gr_name ? gr->gr_name : "", &group_alist);
    entry->id.g = gid;
  }
  return entry->name[0] ? entry->name : nullptr;
}

// The id lists hold ids without a name under an empty name, which names none of them.
uid_t const *getuidbyname(char const *user) {
  if (userid *entry = *user ? find_name(user_alist, user) : nullptr) return &entry->id.u;
  if (find_name(nouser_alist, user)) return nullptr;
  passwd const *pw = getpwnam(user);
  userid *entry = new_entry(user, pw ? &user_alist : &nouser_alist);
  if (!pw) return nullptr;
  entry->id.u = pw->pw_uid;
  return &entry->id.u;
}

gid_t const *getgidbyname(char const *group) {
  if (userid *entry = *group ? find_name(group_alist, group) : nullptr) return &entry->id.g;
  if (find_name(nogroup_alist, group)) return nullptr;
  struct group const *gr = getgrnam(group);
  userid *entry = new_entry(group, gr ? &group_alist : &nogroup_alist);
  if (!gr) return nullptr;
  entry->id.g = gr->gr_gid;
  return &entry->id.g;
}

}  // namespace tessu
