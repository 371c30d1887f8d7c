// The remover's platform layer: file flags, whiteouts, secure removal, the conformance mode
// and the mode and owner texts of the prompts, supplied from what Linux and the C library offer.
// The immutable and append-only inode attributes stand for the system flags; there are no
// owner-settable flags here and no whiteouts.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace purj {

// File-flag bits as the flags word spells them.
inline constexpr unsigned long UF_IMMUTABLE = 0x2;
inline constexpr unsigned long UF_APPEND = 0x4;
inline constexpr unsigned long SF_IMMUTABLE = 0x20000;
inline constexpr unsigned long SF_APPEND = 0x40000;
inline constexpr unsigned long user_flags_mask = UF_IMMUTABLE | UF_APPEND;
inline constexpr unsigned long system_flags_mask = SF_IMMUTABLE | SF_APPEND;

// The file type of a whiteout. No file here ever has it; the remover gives it to a missing
// name it was asked to undelete.
inline constexpr mode_t S_IFWHT = 0160000;
inline constexpr bool is_whiteout(mode_t mode) { return (mode & S_IFMT) == S_IFWHT; }

// Stores the flags word of `path` (a final symbolic link is not followed) in *flags. The file
// is never opened, so asking about a device or a FIFO has no side effect.
// Returns 0, or -1 with errno.
int get_file_flags(char const *path, unsigned long *flags);

// The flag names of `flags`, comma-separated ("" when none is set), in storage from malloc
// that the caller frees. Returns null with errno ENOMEM when memory runs out.
char *fflagstostr(unsigned long flags);

// Writes the eleven-character mode text of `mode` and a terminating NUL to buf[0..11]: the
// file-type character, nine permission characters, and a trailing space.
void strmode(mode_t mode, char *buf);

// The name of the user or group, or its number in decimal when it has none. The text lasts
// until the next call of the same function (or the next user or group lookup).
char const *user_from_uid(uid_t uid);
char const *group_from_gid(gid_t gid);

// Turns a whiteout back into the entry beneath it. There are no whiteouts here: always -1
// with errno ENOTSUP.
int undelete(char const *path);

// Overwrites the data of the file reached as `access_name` once (the holes of a sparse file
// hold none and stay holes), flushes it to the device and then removes the name. Symbolic links and other non-regular files are only unlinked. A file
// with more than one hard link is only unlinked, after the warning "<shown>: has other links,
// not overwritten", since its other names still hold the data; it is not opened, so it need
// not be writable. A regular file of one name that cannot be opened, written or flushed is
// left in place.
// Returns 0, or -1 with errno.
int secure_remove(char const *shown, char const *access_name);

// True when the program runs in conformance mode, the default; the environment variable
// PURJ_COMPAT_MODE=legacy selects legacy mode. `function` and `mode` name the query
// ("bin/purj", "unix2003"), the only one this program makes.
bool compat_mode(char const *function, char const *mode);

}  // namespace purj
