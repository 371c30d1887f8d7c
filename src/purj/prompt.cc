#include "src/purj/prompt.h"

#include <err.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "src/purj/compat.h"
#include "src/purj/state.h"

namespace purj {

namespace {

// A file is protected from plain removal when the user cannot write it or a flag forbids
// changing it; the superuser is not held back by the owner's own flags.
bool is_write_protected(char const *access_name, unsigned long flags) {
  if (access(access_name, W_OK) != 0) return true;
  if (flags & system_flags_mask) return true;
  return (flags & user_flags_mask) != 0 && euid != 0;
}

}  // namespace

bool confirm_removal(char const *path, char const *access_name, struct stat const *status) {
  if (interactive) {
    fprintf(stderr, "remove %s? ", path);
  } else {
    if (!stdin_tty || S_ISLNK(status->st_mode)) return true;
    // A name that cannot be asked about has no flags worth showing; its removal reports why.
    unsigned long flags = 0;
    if (get_file_flags(access_name, &flags) != 0) flags = 0;
    if (!is_write_protected(access_name, flags)) return true;

    char mode[12];
    strmode(status->st_mode, mode);
    char *flags_text = fflagstostr(flags);
    if (flags_text == nullptr) err(1, nullptr);
    fprintf(stderr, "override %s%s%s/%s %s%sfor %s? ", mode + 1, " ", user_from_uid(status->st_uid),
            group_from_gid(status->st_gid), flags_text, *flags_text ? " " : "", path);
    free(flags_text);
  }
  fflush(stderr);
  return read_yes_answer();
}

bool confirm_descent(char const *path) {
  if (!interactive) return true;
  fprintf(stderr, "examine files in directory %s? ", path);
  fflush(stderr);
  return read_yes_answer();
}

bool read_yes_answer() {
  int first = getchar();
  for (int ch = first; ch != '\n' && ch != EOF;) ch = getchar();
  return first == 'y' || first == 'Y';
}

}  // namespace purj
