// Mode strings: the file-type letter and the nine permission characters of a mode, as in
// "drwxr-xr-x", followed by a blank that callers may replace by an access-list mark.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace tessu {

// Writes 10 mode characters, a blank and a NUL into the 12-byte `str`.
void strmode(mode_t mode, char *str);

// strmode of st->st_mode.
void filemodestring(struct stat const *st, char *str);

}  // namespace tessu
