// Version order of file names. The number/non-number alternation follows the usual package
// version comparison; the file-name rules (special names, hidden names, suffixes) sit on top.
#include "lib/filevercmp.h"

#include <cstddef>
#include <cstring>

namespace tessu {
namespace {

bool is_digit(unsigned char c) { return '0' <= c && c <= '9'; }
bool is_alpha(unsigned char c) { return ('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z'); }

// Start of the file suffix of s (the longest tail of "." + letter-or-"~" + [letters, digits,
// "~"]* components), or null; *len receives the length of s.
char const *match_suffix(char const *s, std::size_t *len) {
  char const *match = nullptr;
  bool read_alpha = false;
  char const *p = s;
  for (; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (read_alpha) {
      read_alpha = false;
      if (!is_alpha(c) && c != '~') match = nullptr;
    } else if (c == '.') {
      read_alpha = true;
      if (!match) match = p;
    } else if (!is_alpha(c) && !is_digit(c) && c != '~') {
      match = nullptr;
    }
  }
  *len = static_cast<std::size_t>(p - s);
  return match;
}

// Weight of a byte in the comparison of non-digit runs; "~" sorts before even the end.
int order(unsigned char c) {
  if (is_digit(c)) return 0;
  if (is_alpha(c)) return c;
  if (c == '~') return -1;
  return c + 256;
}

// Compares the first la bytes of a with the first lb bytes of b. A number that ends exactly
// at the prefix end may look one byte further; that byte is never a digit (a suffix starts
// with a dot, and otherwise it is the terminating NUL).
int verrevcmp(char const *a, std::size_t la, char const *b, std::size_t lb) {
  auto ua = reinterpret_cast<unsigned char const *>(a);
  auto ub = reinterpret_cast<unsigned char const *>(b);
  std::size_t i = 0, j = 0;
  while (i < la || j < lb) {
    int first_diff = 0;
    while ((i < la && !is_digit(ua[i])) || (j < lb && !is_digit(ub[j]))) {
      int wa = i == la ? 0 : order(ua[i]);
      int wb = j == lb ? 0 : order(ub[j]);
      if (wa != wb) return wa - wb;
      ++i;
      ++j;
    }
    while (ua[i] == '0') ++i;
    while (ub[j] == '0') ++j;
    while (is_digit(ua[i]) && is_digit(ub[j])) {
      if (!first_diff) first_diff = ua[i] - ub[j];
      ++i;
      ++j;
    }
    if (is_digit(ua[i])) return 1;
    if (is_digit(ub[j])) return -1;
    if (first_diff) return first_diff;
  }
  return 0;
}

}  // namespace

int filevercmp(char const *s1, char const *s2) {
  int simple_cmp = std::strcmp(s1, s2);
  if (simple_cmp == 0) return 0;

  if (!*s1) return -1;
  if (!*s2) return 1;
  if (std::strcmp(s1, ".") == 0) return -1;
  if (std::strcmp(s2, ".") == 0) return 1;
  if (std::strcmp(s1, "..") == 0) return -1;
  if (std::strcmp(s2, "..") == 0) return 1;

  if (*s1 == '.' && *s2 != '.') return -1;
  if (*s1 != '.' && *s2 == '.') return 1;
  if (*s1 == '.' && *s2 == '.') {
    ++s1;
    ++s2;
  }

  std::size_t s1_len, s2_len;
  char const *s1_suffix = match_suffix(s1, &s1_len);
  char const *s2_suffix = match_suffix(s2, &s2_len);
  std::size_t s1_pref_len = s1_suffix ? static_cast<std::size_t>(s1_suffix - s1) : s1_len;
  std::size_t s2_pref_len = s2_suffix ? static_cast<std::size_t>(s2_suffix - s2) : s2_len;

  // Names that differ only in their suffixes are ordered by the suffixes.
  if ((s1_suffix || s2_suffix) && s1_pref_len == s2_pref_len &&
      std::memcmp(s1, s2, s1_pref_len) == 0) {
    s1_pref_len = s1_len;
    s2_pref_len = s2_len;
  }

  int result = verrevcmp(s1, s1_pref_len, s2, s2_pref_len);
  return result == 0 ? simple_cmp : result;
}

}  // namespace tessu
