#include "lib/xalloc.h"

#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include "lib/error.h"

namespace tessu {
namespace {

TEST(XallocTest, ReallocToZeroFrees) {
  void *p = xmalloc(10);
  EXPECT_EQ(xrealloc(p, 0), nullptr);
}

TEST(XallocTest, FirstGrowthFromNull) {
  constexpr size_t d = 16 * sizeof(size_t);
  struct Row {
    size_t start, element, expected;
  };
  Row const rows[] = {
      {0, 8, d / 8},   // 8 with 32-bit sizes, 16 with 64-bit
      {0, 1, d},       // a fresh byte buffer
      {0, d + 1, 1},   // elements larger than the default block
      {5, 8, 5},       // a caller-supplied start is kept
  };
  for (Row const &r : rows) {
    size_t n = r.start;
    void *p = x2nrealloc(nullptr, &n, r.element);
    EXPECT_EQ(n, r.expected) << "start " << r.start << " element " << r.element;
    free(p);
  }
}

TEST(XallocTest, GrowthSequence) {
  size_t n = 0;
  char *p = static_cast<char *>(x2realloc(nullptr, &n));
  size_t expected = 16 * sizeof(size_t);
  for (int step = 0; step < 6; ++step) {
    EXPECT_EQ(n, expected) << "step " << step;
    memset(p, 'x', n);  // the whole new size is usable
    p = static_cast<char *>(x2realloc(p, &n));
    expected += expected / 2 + 1;
  }
  free(p);

  size_t const from[] = {0, 1, 2, 4, 64};
  size_t const to[] = {1, 2, 4, 7, 97};
  for (int k = 0; k < 5; ++k) {
    size_t count = from[k];
    void *q = x2nrealloc(xmalloc(1), &count, 4);
    EXPECT_EQ(count, to[k]) << "from " << from[k];
    free(q);
  }
}

TEST(XallocTest, CopiesAndZeroes) {
  char *s = xstrdup("hello");
  EXPECT_STREQ(s, "hello");
  free(s);
  auto *m = static_cast<char *>(xmemdup("a\0b", 3));
  EXPECT_EQ(memcmp(m, "a\0b", 3), 0);
  free(m);
  auto *z = static_cast<unsigned char *>(xzalloc(33));
  auto *c = static_cast<unsigned char *>(xcalloc(3, 11));
  for (int k = 0; k < 33; ++k) EXPECT_EQ(z[k] | c[k], 0) << k;
  free(z);
  free(c);
  void *n = xnmalloc(7, 9);
  n = xnrealloc(n, 9, 9);
  free(n);
  free(xcharalloc(1));
}

class XallocDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_program_name("prog");
    exit_failure = 3;
  }
  void TearDown() override { exit_failure = 1; }
};

TEST_F(XallocDeathTest, OverflowingRequestsAreFatal) {
  char const *message = "^prog: memory exhausted\n$";
  auto fails = ::testing::ExitedWithCode(3);
  // Through volatile, so the compiler cannot see (and warn about) the oversized requests.
  size_t volatile huge = SIZE_MAX;
  size_t volatile half_signed = static_cast<size_t>(PTRDIFF_MAX) / 2 + 1;
  EXPECT_EXIT(xnmalloc(huge / 2, 4), fails, message);
  EXPECT_EXIT(xnmalloc(half_signed, 2), fails, message);
  EXPECT_EXIT(xcalloc(huge / 3, 5), fails, message);
  EXPECT_EXIT(xnrealloc(nullptr, huge, 2), fails, message);
  EXPECT_EXIT(
      {
        size_t n = static_cast<size_t>(PTRDIFF_MAX) + 1;
        x2realloc(nullptr, &n);
      },
      fails, message);
  EXPECT_EXIT(
      {
        // The last count that may still grow is one below the limit.
        size_t n = static_cast<size_t>(PTRDIFF_MAX) / 3 * 2 / 8;
        // The limit check comes before any reallocation, so the array need not be on the heap
        // (and nothing leaks at the fatal exit).
        static char array[8];
        x2nrealloc(array, &n, 8);
      },
      fails, message);
}

TEST_F(XallocDeathTest, ZeroFailureStatusAborts) {
  EXPECT_EXIT(
      {
        exit_failure = 0;
        xalloc_die();
      },
      ::testing::KilledBySignal(SIGABRT), "^prog: memory exhausted\n$");
}

}  // namespace
}  // namespace tessu
