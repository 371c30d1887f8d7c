// Parsing of numeric option values with unit suffixes (K, M, G, ..., "KiB", "kB"), and the
// fatal wrappers that turn a bad value into the suite's diagnostic. Values are unsigned;
// a leading minus sign is always invalid rather than silently wrapped.
#pragma once

#include <getopt.h>

#include <cstdint>

namespace tessu {

// Result of a parse. The two failure bits combine: LONGINT_OVERFLOW | LONGINT_INVALID_SUFFIX_CHAR
// is LONGINT_INVALID_SUFFIX_CHAR_WITH_OVERFLOW.
enum strtol_error {
  LONGINT_OK = 0,
  LONGINT_OVERFLOW = 1,
  LONGINT_INVALID_SUFFIX_CHAR = 2,
  LONGINT_INVALID_SUFFIX_CHAR_WITH_OVERFLOW = LONGINT_INVALID_SUFFIX_CHAR | LONGINT_OVERFLOW,
  LONGINT_INVALID = 4
};

// Parses s in `base` (0 to 36; anything else is a programming error and asserts). Leading
// white space is skipped. When `valid_suffixes` is non-null, a trailing suffix from that list
// multiplies the value (b 512, B 1024, c 1, w 2, k/K M G T P E Z Y powers of 1024); a '0' in
// the list lets a second suffix follow ("KiB" keeps 1024, "KB"/"KD" switch to 1000). A bare
// suffix counts as one unit. With `valid_suffixes` null any trailing text is accepted.
// Stores the value (saturated at the maximum on overflow) in *val unless the result is
// LONGINT_INVALID, and the end of the parsed text in *ptr when ptr is non-null.
strtol_error xstrtoumax(char const *s, char **ptr, int base, std::uintmax_t *val,
                        char const *valid_suffixes);
strtol_error xstrtoul(char const *s, char **ptr, int base, unsigned long *val,
                      char const *valid_suffixes);

// Parses n_str with xstrtoumax and returns the value when it parses cleanly and lies in
// [min, max]. Otherwise does not return: reports "ERR: 'N_STR'" through error() with exit
// status err_exit (1 when err_exit is 0) and an error number telling overflow from range.
std::uintmax_t xnumtoumax(char const *n_str, int base, std::uintmax_t min, std::uintmax_t max,
                          char const *valid_suffixes, char const *err, int err_exit);
std::uintmax_t xdectoumax(char const *n_str, std::uintmax_t min, std::uintmax_t max,
                          char const *valid_suffixes, char const *err, int err_exit);

// Reports a failed parse of an option argument and exits with exit_failure. opt_idx >= 0
// names long_options[opt_idx] ("--NAME"); -1 names the short option "-C"; -2 shows just C.
// A code that is not a failure aborts.
[[noreturn]] void xstrtol_fatal(strtol_error err, int opt_idx, char c,
                                struct option const *long_options, char const *arg);

}  // namespace tessu
