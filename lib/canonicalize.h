// Canonical file names: absolute, free of "." and ".." components, of repeated slashes and,
// unless asked otherwise, of symbolic links (loops among them detected).
#pragma once

namespace tessu {

enum canonicalize_mode_t {
  CAN_EXISTING = 0,      // every component must exist
  CAN_ALL_BUT_LAST = 1,  // all components but the last must exist
  CAN_MISSING = 2,       // components need not exist
  CAN_NOLINKS = 4,       // flag: leave symbolic links unresolved
};
enum { CAN_MODE_MASK = CAN_EXISTING | CAN_ALL_BUT_LAST | CAN_MISSING };

// New malloc'd canonical form of `name` (`mode` is one of the three modes, optionally with
// CAN_NOLINKS). Returns null with errno set: EINVAL for a null name or a bad mode, ENOENT for
// an empty name, ELOOP for a link loop or a name that needs more than 40 links (CAN_MISSING
// leaves such a link unresolved instead), ENOTDIR, or the error of a failed lookup the mode
// does not allow. Running out of memory while growing is fatal.
char *canonicalize_filename_mode(char const *name, int mode);

}  // namespace tessu
