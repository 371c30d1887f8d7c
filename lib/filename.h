// Small helpers on file names ("/" is the only separator): splitting off the last component,
// joining a folder and a name, reading a symbolic link's target of any length, and the
// current folder and host name.
#pragma once

#include <stddef.h>
#include <sys/types.h>

namespace tessu {

// Where the last component of `name` starts; trailing slashes belong to it ("a/b/" gives
// "b/"). For a name made only of slashes, the empty string at its end.
char *last_component(char const *name);

// Length of the component `base` without trailing slashes; at least 1 when `base` is nonempty.
size_t base_len(char const *base);

// Length of the folder part of `name`, without the slashes before the last component
// ("/a/b" 2, "a//b" 1, "b" 0, "/b" 1).
size_t dir_len(char const *name);

// New malloc'd folder part of `name`, "." when it is empty. Null when memory runs out.
char *mdir_name(char const *name);
// As mdir_name; running out of memory is fatal.
char *dir_name(char const *name);

// New malloc'd `dir` + "/" (when needed) + `base` without its leading slashes. When
// `base_in_result` is given it receives where `base` starts in the result (at the separator
// when `base` was absolute). Null when memory runs out.
char *mfile_name_concat(char const *dir, char const *base, char **base_in_result);
// As mfile_name_concat; running out of memory is fatal.
char *file_name_concat(char const *dir, char const *base, char **base_in_result);

// New malloc'd target of the symbolic link `file`; `size` is a hint (the link's st_size),
// trusted only up to 1024. Null with errno set on failure.
char *areadlink_with_size(char const *file, size_t size);

// New malloc'd name of the current folder, or null with errno set; running out of memory is
// fatal.
char *xgetcwd();

// New malloc'd host name, or null with errno set; running out of memory is fatal.
char *xgethostname();

}  // namespace tessu
