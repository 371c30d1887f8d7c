/*
 * Checks mode strings against a table of expected texts covering type letters, missing permissions
 * and special bits with and without execute, then checks that the stat variant takes its mode from
 * st_mode.
 */
#include "lib/filemode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace tessu {
namespace {

TEST(Strmode, Table) {
  struct {
    mode_t mode;
    char const *expected;
  } const cases[] = {
      {0104755, "-rwsr-xr-x "},         {0104644, "-rwSr--r-- "},
      {041777, "drwxrwxrwt "},          {041776, "drwxrwxrwT "},
      {02644, "?rw-r-Sr-- "},           {02754 | S_IFREG, "-rwxr-sr-- "},
      {0100000, "---------- "},         {0100777, "-rwxrwxrwx "},
      {0107777, "-rwsrwsrwt "},         {0107000, "---S--S--T "},
      {S_IFBLK | 0660, "brw-rw---- "},  {S_IFCHR | 0620, "crw--w---- "},
      {S_IFLNK | 0777, "lrwxrwxrwx "},  {S_IFIFO | 0644, "prw-r--r-- "},
      {S_IFSOCK | 0755, "srwxr-xr-x "}, {S_IFDIR | 0500, "dr-x------ "},
      {S_IFREG | 0421, "-r---w---x "},
  };
  for (auto const &c : cases) {
    // The trace shows the mode in decimal, so a failure in the 0104644 row is labelled 35236.
    SCOPED_TRACE(std::to_string(c.mode));
    // Exactly the ten characters, the blank and the NUL.
    char str[12];
    strmode(c.mode, str);
    EXPECT_STREQ(str, c.expected);
  }
}

TEST(Filemodestring, UsesTheStatusMode) {
  struct stat st {};
  st.st_mode = S_IFDIR | 01755;
  char str[12];
  filemodestring(&st, str);
  EXPECT_STREQ(str, "drwxr-xr-t ");
}

}  // namespace
}  // namespace tessu
