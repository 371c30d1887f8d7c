// The levels of vector instructions the counter's scanners can use, so that callers (and
// tests) can cap them; each level is used only where the processor has it.
#pragma once

namespace tallo {

enum class vector_use {
  none,
  avx2,
  avx512,  // with BW and VBMI; the text scanner also wants VBMI2 and CD for its UTF-8 decoder
};

}  // namespace tallo
