// Version order of names: three NUL-separated names from the input, checked for the
// properties of a total order and for the fixed places of the special names.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "lib/filevercmp.h"

using namespace tessu;

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

// 0 for "", 1 for ".", 2 for "..", 3 for other hidden names, 4 for the rest: a smaller rank
// always sorts first.
int rank(std::string const &s) {
  if (s.empty()) return 0;
  if (s == ".") return 1;
  if (s == "..") return 2;
  return s[0] == '.' ? 3 : 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
  fuzz::Input in(data, size);
  std::string const names[3] = {in.until('\0'), in.until('\0'), in.until('\0')};
  auto cmp = [&](int i, int j) { return sign(filevercmp(names[i].c_str(), names[j].c_str())); };
  auto show = [&](int i, int j) { return fuzz::show(names[i]) + " vs " + fuzz::show(names[j]); };

  for (int i = 0; i < 3; i++) {
    FUZZ_CHECK(cmp(i, i) == 0, show(i, i));
    for (int j = 0; j < 3; j++) {
      int const r = cmp(i, j);
      FUZZ_CHECK(r == -cmp(j, i), show(i, j) + " is not antisymmetric");
      FUZZ_CHECK((r == 0) == (names[i] == names[j]), show(i, j) + " equal only when identical");
      if (rank(names[i]) < rank(names[j])) FUZZ_CHECK(r < 0, show(i, j) + " special names first");
      for (int k = 0; k < 3; k++)
        if (r < 0 && cmp(j, k) < 0)
          FUZZ_CHECK(cmp(i, k) < 0, show(i, j) + " and " + show(j, k) + " but not " + show(i, k));
    }
  }
  return 0;
}
