/*
 * Turns a mode into text position by position: first the file type, then read, write and execute
 * for user, group and others, where each execute slot doubles as the mark for set-user-ID,
 * set-group-ID or sticky.
 */
#include "lib/filemode.h"

namespace tessu {

static char file_type_letter(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return '-';
    case S_IFDIR:
      return 'd';
    case S_IFBLK:
      return 'b';
    case S_IFCHR:
      return 'c';
    case S_IFLNK:
      return 'l';
    case S_IFIFO:
      return 'p';
    case S_IFSOCK:
      return 's';
    default:
      return '?';
  }
}

// The execute position carries the special bit: lower case when executable too.
static char exec_letter(bool exec, bool special, char special_letter) {
  // ASCII keeps the two cases 32 apart, so 's' (115) becomes 'S' (83) when the special bit is set
  // without execute permission.
  if (special) return exec ? special_letter : static_cast<char>(special_letter - ('a' - 'A'));
  return exec ? 'x' : '-';
}

void strmode(mode_t mode, char *str) {
  str[0] = file_type_letter(mode);
  str[1] = mode & S_IRUSR ? 'r' : '-';
  str[2] = mode & S_IWUSR ? 'w' : '-';
  str[3] = exec_letter(mode & S_IXUSR, mode & S_ISUID, 's');
  str[4] = mode & S_IRGRP ? 'r' : '-';
  str[5] = mode & S_IWGRP ? 'w' : '-';
  str[6] = exec_letter(mode & S_IXGRP, mode & S_ISGID, 's');
  str[7] = mode & S_IROTH ? 'r' : '-';
  str[8] = mode & S_IWOTH ? 'w' : '-';
  str[9] = exec_letter(mode & S_IXOTH, mode & S_ISVTX, 't');
  str[10] = ' ';
  str[11] = '\0';
}

void filemodestring(struct stat const *st, char *str) {
  strmode(st->st_mode, str);
}

}  // namespace tessu
