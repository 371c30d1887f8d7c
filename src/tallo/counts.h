// The five figures the counter gathers for one input.
#pragma once

#include <stdint.h>

namespace tallo {

struct counts {
  uint64_t lines = 0;       // newline characters
  uint64_t words = 0;       // maximal runs of printable non-space characters
  uint64_t chars = 0;       // characters (multibyte locales; otherwise left to the caller)
  uint64_t bytes = 0;
  uint64_t linelength = 0;  // largest display width of a line
};

}  // namespace tallo
