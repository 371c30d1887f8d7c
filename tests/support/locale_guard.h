// Switches the test process to a locale for one scope and back to C afterwards.
#pragma once

#include <locale.h>

namespace tessu::test {

class LocaleGuard {
 public:
  explicit LocaleGuard(char const *name) { ok_ = setlocale(LC_ALL, name) != nullptr; }
  ~LocaleGuard() { setlocale(LC_ALL, "C"); }
  LocaleGuard(LocaleGuard const &) = delete;
  LocaleGuard &operator=(LocaleGuard const &) = delete;
  // Whether the locale exists on this machine.
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

}  // namespace tessu::test
