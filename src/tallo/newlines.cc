#include "src/tallo/newlines.h"

#include <stdint.h>
#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tallo {

size_t count_newlines_portable(char const *p, size_t n, bool *use_memchr) {
  size_t lines = 0;
  char const *end = p + n;
  if (*use_memchr) {
    // memchr wins once lines average 15 bytes or more; below that its call overhead dominates.
    while ((p = static_cast<char const *>(memchr(p, '\n', static_cast<size_t>(end - p))))) {
      ++p;
      ++lines;
    }
  } else {
    for (; p < end; ++p) lines += *p == '\n';
  }
  *use_memchr = lines <= n / 15;
  return lines;
}

namespace {

#if defined(__x86_64__)
// The bytes after the last whole round. Kept out of the vector functions: clang 14 cannot
// compile the loop that its vectoriser makes of it under their target attributes.
__attribute__((noinline)) size_t count_tail(char const *p, size_t n) {
  size_t lines = 0;
  for (size_t i = 0; i < n; ++i) lines += p[i] == '\n';
  return lines;
}

// Byte counters of equal bytes are summed 128 bytes at a time and folded into 64-bit sums
// before they can wrap; this runs at memory speed on a 256 KiB buffer held in L2 (measured:
// about a tenth of the cost of reading the data). Benchmark before changing.
__attribute__((target("avx2"))) size_t count_newlines_avx2(char const *p, size_t n, bool *) {
  __m256i const nl = _mm256_set1_epi8('\n');
  __m256i const zero = _mm256_setzero_si256();
  __m256i total = zero;
  size_t i = 0;
  while (n - i >= 128) {
    __m256i acc = zero;
    size_t rounds = (n - i) / 128;
    if (rounds > 255) rounds = 255;
    for (size_t r = 0; r < rounds; ++r, i += 128) {
      auto const *q = reinterpret_cast<__m256i const *>(p + i);
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(_mm256_loadu_si256(q), nl));
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(_mm256_loadu_si256(q + 1), nl));
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(_mm256_loadu_si256(q + 2), nl));
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(_mm256_loadu_si256(q + 3), nl));
    }
    total = _mm256_add_epi64(total, _mm256_sad_epu8(acc, zero));
  }
  size_t lines = static_cast<size_t>(_mm256_extract_epi64(total, 0)) +
                 static_cast<size_t>(_mm256_extract_epi64(total, 1)) +
                 static_cast<size_t>(_mm256_extract_epi64(total, 2)) +
                 static_cast<size_t>(_mm256_extract_epi64(total, 3));
  return lines + count_tail(p + i, n - i);
}

// The same with 64-byte compares into mask registers: half the instructions of the AVX2 loop.
__attribute__((target("avx512f,avx512bw"))) size_t count_newlines_avx512(char const *p, size_t n,
                                                                      bool *) {
  __m512i const nl = _mm512_set1_epi8('\n');
  __m512i const zero = _mm512_setzero_si512();
  __m512i total = zero;
  size_t i = 0;
  while (n - i >= 256) {
    __m512i acc = zero;
    size_t rounds = (n - i) / 256;
    if (rounds > 255) rounds = 255;
    for (size_t r = 0; r < rounds; ++r, i += 256) {
      for (int k = 0; k < 4; ++k) {
        __mmask64 hit = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + i + 64 * k), nl);
        acc = _mm512_sub_epi8(acc, _mm512_movm_epi8(hit));
      }
    }
    total = _mm512_add_epi64(total, _mm512_sad_epu8(acc, zero));
  }
  alignas(64) uint64_t sums[8];
  _mm512_store_si512(sums, total);
  size_t lines = 0;
  for (uint64_t sum : sums) lines += static_cast<size_t>(sum);
  return lines + count_tail(p + i, n - i);
}
#endif

using counter_fn = size_t (*)(char const *, size_t, bool *);

counter_fn choose_counter(vector_use limit) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (limit >= vector_use::avx512 && __builtin_cpu_supports("avx512f") &&
      __builtin_cpu_supports("avx512bw"))
    return count_newlines_avx512;
  if (limit >= vector_use::avx2 && __builtin_cpu_supports("avx2")) return count_newlines_avx2;
#else
  (void)limit;
#endif
  return count_newlines_portable;
}

counter_fn const newline_counter = choose_counter(vector_use::avx512);

}  // namespace

size_t count_newlines(char const *p, size_t n, bool *use_memchr) {
  return newline_counter(p, n, use_memchr);
}

size_t count_newlines_using(vector_use limit, char const *p, size_t n, bool *use_memchr) {
  return choose_counter(limit)(p, n, use_memchr);
}

}  // namespace tallo
