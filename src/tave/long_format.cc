// Long-format lines.
#include "src/tave/long_format.h"

#include "src/tave/names.h"

namespace tave {

void print_long_format(fileinfo const *f) { print_name_with_quoting(f, false, nullptr, 0); }

void abformat_init() {}

static int decimal_width(uintmax_t v) {
  int w = 1;
  while (v >= 10) {
    v /= 10;
    w++;
  }
  return w;
}

int format_user_width(uid_t u) { return decimal_width(u); }
int format_group_width(gid_t g) { return decimal_width(g); }

}  // namespace tave
