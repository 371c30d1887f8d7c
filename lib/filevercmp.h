// Version order of file names: embedded numbers compare by value (file2 < file10), "~" sorts
// before everything, file suffixes such as ".tar.gz" are set aside, and "", ".", ".." and
// hidden names come first. Character classes are ASCII, independent of the locale.
#pragma once

namespace tessu {

// Negative, zero or positive as a sorts before, equal to or after b; only the sign means
// anything. Zero only for identical strings, so the order is total.
int filevercmp(char const *a, char const *b);

}  // namespace tessu
