// The remover's program-wide settings: written by main while it reads the command line and
// the terminal state, read by the prompts and the removal procedures. Only exit_status changes
// later, and only from 0 to 1.
#pragma once

#include <sys/types.h>

namespace purj {

extern bool directories_ok;  // -d: plain removal may remove empty directories
extern bool force;           // -f: no prompts, missing files are not errors
extern bool interactive;     // -i: ask before every removal
extern bool secure;          // -P: overwrite files before removing them
extern bool recursive;       // -R, -r: remove whole trees
extern bool verbose;         // -v: print each removed name
extern bool whiteouts;       // -W: undelete whiteouts instead of removing
extern int exit_status;      // 1 once anything has failed
extern uid_t euid;           // effective user id, taken once at start
extern bool stdin_tty;       // standard input is a terminal (asked only when operands remain)

}  // namespace purj
