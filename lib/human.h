// Formatting of sizes and block counts, either as plain numbers in an output block size or in
// the compact autoscaled form (1.5K, 23M, 2.0G), and parsing of block-size specifications
// from an option or the BLOCK_SIZE / BLOCKSIZE environment variables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/xstrtol.h"

namespace tessu {

// Option bits of human_readable; the low two bits hold one rounding style.
enum {
  human_ceiling = 0,              // round inexact results up
  human_round_to_nearest = 1,     // ties to even
  human_floor = 2,                // round down
  human_group_digits = 4,         // group integer digits by the locale
  human_suppress_point_zero = 8,  // drop a ".0" fraction
  human_autoscale = 16,           // pick the power so the number is below the base
  human_base_1024 = 32,           // powers of 1024, else 1000
  human_space_before_unit = 64,   // "1.5 K" (with human_SI)
  human_SI = 128,                 // append the power letter
  human_B = 256                   // append "B" / "iB" (with human_SI)
};

// The longest text human_readable can produce, NUL excluded: the digits of the square of the
// largest integer with a multibyte thousands separator between every two digits, a blank and
// a three-byte suffix. Buffers passed to human_readable need LONGEST_HUMAN_READABLE + 1 bytes.
inline constexpr std::size_t human_max_mb_len = 16;
inline constexpr std::size_t LONGEST_HUMAN_READABLE =
    ((2 * 64 * 146 / 485) + 1) * (human_max_mb_len + 1) - human_max_mb_len + 1 + 3;

// Formats n, a count of units of from_block_size bytes, in units of to_block_size bytes.
// With human_autoscale to_block_size must be 1. Never fails and never allocates; returns a
// pointer into buf (which must hold LONGEST_HUMAN_READABLE + 1 bytes) where the text begins.
char *human_readable(std::uintmax_t n, char *buf, int opts, std::uintmax_t from_block_size,
                     std::uintmax_t to_block_size);

// Parses a block-size text ("1K", "'M", "human-readable", "si", "KiB", ...); a null
// spec reads BLOCK_SIZE, then BLOCKSIZE, falling back to 1024 (512 under POSIXLY_CORRECT).
// Sets *opts and *block_size. On a parse failure *opts is 0 and the parser's code is
// returned; a zero block size, or text without a number, yields the default and
// LONGINT_INVALID. Prints nothing: the caller reports the failure.
strtol_error human_options(char const *spec, int *opts, std::uintmax_t *block_size);

}  // namespace tessu
