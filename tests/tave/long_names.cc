// Link-time wrapper that gives one user id a name longer than any line buffer, so that a test
// can see a long line keep every byte of wide owner fields. Linked only into tave_long_names.
//
// TAVE_LONG_NAME_UID=ID  this user id is called TAVE_LONG_NAME_LENGTH letters w (default 2000)
#include <pwd.h>
#include <stdlib.h>
#include <string.h>

#include <string>

extern "C" passwd *__real_getpwuid(uid_t uid);

extern "C" passwd *__wrap_getpwuid(uid_t uid) {
  char const *wanted = getenv("TAVE_LONG_NAME_UID");
  if (!wanted || strtoul(wanted, nullptr, 10) != uid) return __real_getpwuid(uid);
  char const *length = getenv("TAVE_LONG_NAME_LENGTH");
  static std::string name;
  static passwd entry;
  name.assign(length ? strtoul(length, nullptr, 10) : 2000, 'w');
  entry = passwd{};
  entry.pw_name = name.data();
  entry.pw_uid = uid;
  return &entry;
}
