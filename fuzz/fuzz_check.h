// Shared helpers of the fuzz targets: a failed property prints what broke and aborts, so the
// fuzzer keeps the input; Input hands out the leading option bytes and then the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void fail(char const *file, int line, char const *what, std::string const &detail) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
  std::abort();
}

// Printable form of bytes for failure messages.
inline std::string show(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

class Input {
 public:
  Input(uint8_t const *data, size_t size) : p_(data), n_(size) {}
  // The next option byte, or 0 once the input is used up.
  uint8_t byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  uint64_t u64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v = (v << 8) | byte();
    return v;
  }
  // Up to n bytes as text.
  std::string bytes(size_t n) {
    if (n > n_) n = n_;
    std::string s(reinterpret_cast<char const *>(p_), n);
    p_ += n;
    n_ -= n;
    return s;
  }
  // Bytes up to (not including) the next `end` byte, which is consumed; or the rest.
  std::string until(char end) {
    size_t i = 0;
    while (i < n_ && p_[i] != static_cast<uint8_t>(end)) ++i;
    std::string s = bytes(i);
    if (n_) byte();
    return s;
  }
  std::string rest() { return bytes(n_); }
  size_t left() const { return n_; }

 private:
  uint8_t const *p_;
  size_t n_;
};

}  // namespace fuzz

#define FUZZ_CHECK(cond, detail)                                    \
  do {                                                              \
    if (!(cond)) ::fuzz::fail(__FILE__, __LINE__, #cond, (detail)); \
  } while (0)
