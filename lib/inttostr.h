// Integer to decimal text without allocation or locale: the digits are written backwards into
// a caller's buffer, which suits the long format's hot path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessu {

// Room for the 20 digits of the largest unsigned value, or a sign and 19 digits, and the NUL.
inline constexpr std::size_t INT_BUFSIZE_BOUND = 21;

// Both write a NUL at buf[20] and the digits before it, and return a pointer to the first
// character. buf must hold INT_BUFSIZE_BOUND bytes. They cannot fail.
char *umaxtostr(std::uintmax_t v, char *buf);
char *imaxtostr(std::intmax_t v, char *buf);

}  // namespace tessu
