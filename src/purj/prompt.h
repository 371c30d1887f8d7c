// The remover's confirmation prompts. Each writes its question to standard error and reads the
// answer line from standard input.
#pragma once

#include <sys/stat.h>

namespace purj {

// Asks whether to remove the file shown as `path` and reached now as `access_name`. With -i it
// always asks "remove PATH? ". Otherwise it asks the override question, with the file's mode,
// owner, group and flags, only when standard input is a terminal and the file is write-protected
// (not writable, or holding a system flag); a symbolic link is never asked about. `status` may
// be incomplete when those rules do not look at it. Ends the program with status 1 when the
// flags text cannot be made.
bool confirm_removal(char const *path, char const *access_name, struct stat const *status);

// Asks "examine files in directory PATH? " with -i; yes without asking otherwise.
bool confirm_descent(char const *path);

// Reads one answer line; yes exactly when its first character is "y" or "Y".
bool read_yes_answer();

}  // namespace purj
