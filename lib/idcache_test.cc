/*
 * Checks that the id and name cache asks the system databases once per id or name, misses
 * included. The lookup functions defined here take the place of the C library's for the whole test
 * program, count each call and pass it on. The cache and the counters live as long as the process,
 * so tests compare a counter with a snapshot and use ids and names that no earlier test has looked
 * up.
 */
#include "lib/idcache.h"

#include <dlfcn.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>

#include <string>

// Counting wrappers around the user and group database calls, so the tests can see how often
// the cache really asks. They forward to the C library and so change nothing for other tests.
namespace {
// Lookups by id and by name share one counter per database, so a name lookup followed by an id
// lookup that asks again is noticed.
int passwd_queries;
int group_queries;

template <class F>
F next_definition(char const *name) {
  // RTLD_NEXT starts the search after the object that holds this code. A plain lookup could find
  // the wrapper itself and recurse without end.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" struct passwd *getpwuid(uid_t uid) {
  static auto real = next_definition<struct passwd *(*)(uid_t)>("getpwuid");
  passwd_queries++;
  return real(uid);
}
extern "C" struct passwd *getpwnam(char const *name) {
  static auto real = next_definition<struct passwd *(*)(char const *)>("getpwnam");
  passwd_queries++;
  return real(name);
}
extern "C" struct group *getgrgid(gid_t gid) {
  static auto real = next_definition<struct group *(*)(gid_t)>("getgrgid");
  group_queries++;
  return real(gid);
}
extern "C" struct group *getgrnam(char const *name) {
  static auto real = next_definition<struct group *(*)(char const *)>("getgrnam");
  group_queries++;
  return real(name);
}

namespace tessu {
namespace {

// Ids no test system hands out.
constexpr uid_t unnamed_uid = 3999999;
constexpr gid_t unnamed_gid = 3999998;

TEST(Idcache, UserNamesAreLookedUpOnce) {
  int before = passwd_queries;
  char const *root = getuser(0);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root, "root");
  // Comparing the pointers, not the text, shows that the second call returns the same cache entry.
  EXPECT_EQ(getuser(0), root);
  EXPECT_EQ(passwd_queries, before + 1);
}

TEST(Idcache, MissesAreCachedToo) {
  int users = passwd_queries;
  EXPECT_EQ(getuser(unnamed_uid), nullptr);
  EXPECT_EQ(getuser(unnamed_uid), nullptr);
  EXPECT_EQ(passwd_queries, users + 1);

  int groups = group_queries;
  EXPECT_EQ(getgroup(unnamed_gid), nullptr);
  EXPECT_EQ(getgroup(unnamed_gid), nullptr);
  EXPECT_EQ(group_queries, groups + 1);

  // The cached misses above are no entries for an empty name.
  EXPECT_EQ(getuidbyname(""), nullptr);
  EXPECT_EQ(getgidbyname(""), nullptr);

  users = passwd_queries;
  EXPECT_EQ(getuidbyname("no-such-user-here"), nullptr);
  EXPECT_EQ(getuidbyname("no-such-user-here"), nullptr);
  EXPECT_EQ(passwd_queries, users + 1);

  groups = group_queries;
  EXPECT_EQ(getgidbyname("no-such-group-here"), nullptr);
  EXPECT_EQ(getgidbyname("no-such-group-here"), nullptr);
  EXPECT_EQ(group_queries, groups + 1);
}

TEST(Idcache, GroupNamesAreLookedUpOnce) {
  struct group const *gr = getgrgid(0);
  ASSERT_NE(gr, nullptr);
  // The name is copied because getgrgid may reuse its result storage, and getgroup below calls it
  // again. That direct call is counted too, so the snapshot is taken after it.
  std::string expected = gr->gr_name;
  int before = group_queries;
  char const *name = getgroup(0);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name, expected);
  EXPECT_EQ(getgroup(0), name);
  EXPECT_EQ(group_queries, before + 1);
}

TEST(Idcache, NameLookupsFillTheIdCache) {
  struct passwd const *pw = getpwuid(65534);
  if (!pw) GTEST_SKIP() << "no user 65534 on this system";
  std::string user = pw->pw_name;
  int before = passwd_queries;
  // One query must serve all three calls: getuidbyname stores the id together with the name, and
  // getuser then finds that entry by id.
  uid_t const *uid = getuidbyname(user.c_str());
  ASSERT_NE(uid, nullptr);
  EXPECT_EQ(*uid, 65534u);
  EXPECT_EQ(getuidbyname(user.c_str()), uid);
  EXPECT_EQ(getuser(65534), user);  // found by id in the same entry
  EXPECT_EQ(passwd_queries, before + 1);

  struct group const *gr = getgrgid(65534);
  if (!gr) GTEST_SKIP() << "no group 65534 on this system";
  std::string group = gr->gr_name;
  before = group_queries;
  gid_t const *gid = getgidbyname(group.c_str());
  ASSERT_NE(gid, nullptr);
  EXPECT_EQ(*gid, 65534u);
  EXPECT_EQ(getgroup(65534), group);
  EXPECT_EQ(group_queries, before + 1);
}

}  // namespace
}  // namespace tessu
