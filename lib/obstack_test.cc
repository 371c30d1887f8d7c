/*
 * Drives the object stack through its public calls and compares exact room, addresses and bytes
 * with what its growth rule predicts. Each test builds its own stack, so no stack contents pass
 * from one to the next. The size checks repeat the allocator's arithmetic, so a change to the
 * chunk header, the default size or the growth formula must be made here too.
 */
#include "lib/obstack.h"

#include <signal.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/error.h"

namespace tessu {
namespace {

// Bytes of a chunk before its first object: two pointers, already aligned on both targets.
constexpr size_t header = 2 * sizeof(void *);
constexpr size_t first_capacity = obstack::chunk_size - header;

// Mirrors the sum in new_chunk: with 16-byte alignment, an object of 4048 bytes growing by 1 wants
// 4048 + 1 + 15 + 506 + 100 = 4670 bytes, while small requests are raised to the default chunk
// size.
size_t moved_chunk_size(size_t object, size_t growth) {
  size_t const wanted = object + growth + (obstack::alignment - 1) + object / 8 + 100;
  return wanted < obstack::chunk_size ? obstack::chunk_size : wanted;
}

TEST(ObstackTest, ChunkCapacityAndGrowthRule) {
  obstack o;
  o.grow1('a');
  EXPECT_EQ(o.room(), first_capacity - 1);
  void *const start = o.base();
  // The filler needs exactly the room that is left, and grow takes a new chunk only when the room
  // is smaller than the request.
  std::string const filler(first_capacity - 1, 'b');
  o.grow(filler.data(), filler.size());
  EXPECT_EQ(o.base(), start) << "an object that exactly fills the chunk stays put";
  EXPECT_EQ(o.room(), 0u);

  o.grow1('c');
  EXPECT_NE(o.base(), start);
  EXPECT_EQ(o.object_size(), first_capacity + 1);
  size_t const size = moved_chunk_size(first_capacity, 1);
  EXPECT_EQ(o.room(), size - header - (first_capacity + 1));
  auto const *bytes = static_cast<char const *>(o.base());
  EXPECT_EQ(bytes[0], 'a');
  EXPECT_EQ(std::string(bytes + 1, filler.size()), filler);
  EXPECT_EQ(bytes[first_capacity], 'c');
}

TEST(ObstackTest, LargeFirstAppendGetsAChunkOfItsOwn) {
  obstack o;
  std::vector<char> big(10000, 'x');
  o.grow(big.data(), big.size());
  // With 16-byte alignment the chunk is 10115 bytes, which leaves 99 after the header and the
  // data.
  EXPECT_EQ(o.room(), moved_chunk_size(0, big.size()) - header - big.size());
  EXPECT_EQ(memcmp(o.base(), big.data(), big.size()), 0);
}

TEST(ObstackTest, SmallObjectMovesToADefaultChunk) {
  obstack o;
  std::string const earlier(first_capacity - 50, 'e');
  char const *kept = static_cast<char *>(o.copy(earlier.data(), earlier.size()));
  // Only 48 bytes are left after alignment on a 64-bit target, so this name forces a new chunk
  // while its object is still empty.
  std::string const name(100, 'n');
  o.grow(name.data(), name.size());
  EXPECT_EQ(o.room(), obstack::chunk_size - header - name.size());
  EXPECT_EQ(std::string(kept, earlier.size()), earlier) << "finished objects never move";
}

TEST(ObstackTest, FinishAlignsAndPacks) {
  obstack o;
  auto *a = static_cast<char *>(o.copy("abc", 3));
  auto *b = static_cast<char *>(o.copy("de", 2));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % obstack::alignment, 0u);
  EXPECT_EQ(b, a + obstack::alignment);
  EXPECT_EQ(memcmp(a, "abc", 3), 0);
  EXPECT_EQ(memcmp(b, "de", 2), 0);
  EXPECT_EQ(o.object_size(), 0u);
}

TEST(ObstackTest, FreeBackToAnObject) {
  obstack o;
  std::vector<char *> objects;
  // Enough objects to span several chunks.
  for (int k = 0; k < 2000; ++k) {
    std::string text = "object " + std::to_string(k);
    objects.push_back(static_cast<char *>(o.copy(text.c_str(), text.size() + 1)));
  }
  // Newer chunks are released until the one that holds this address, which then becomes current.
  o.free(objects[1500]);
  EXPECT_EQ(o.base(), objects[1500]);
  EXPECT_EQ(o.object_size(), 0u);
  EXPECT_STREQ(objects[1499], "object 1499");
  EXPECT_STREQ(objects[3], "object 3");
  auto *again = static_cast<char *>(o.copy("new", 4));
  EXPECT_EQ(again, objects[1500]);

  o.free(objects[0]);
  EXPECT_EQ(o.base(), objects[0]);
  o.free(nullptr);
  EXPECT_EQ(o.object_size(), 0u);
  auto *fresh = static_cast<char *>(o.copy("reused", 7));
  EXPECT_STREQ(fresh, "reused");
}

TEST(ObstackTest, EmptyObjectKeepsItsChunkAlive) {
  obstack o;
  // Finishing before any append takes a chunk and records that an empty object may sit at its
  // start.
  void *const empty = o.finish();
  ASSERT_NE(empty, nullptr);
  std::vector<char> big(3 * obstack::chunk_size, 'z');
  o.grow(big.data(), big.size());  // moves away from the chunk the empty object lives in
  o.free(empty);                   // must still find it
  EXPECT_EQ(o.base(), empty);
}

TEST(ObstackTest, StackOfRecords) {
  struct record {
    uint64_t a, b;
  };
  obstack o;
  for (uint64_t k = 0; k < 1000; ++k) {
    record r{k, ~k};
    o.grow(&r, sizeof r);
  }
  // Shrinking only moves the end back, so the blank below hands out the same 16 bytes without a
  // move.
  o.shrink(sizeof(record));
  ASSERT_EQ(o.object_size(), 999 * sizeof(record));
  auto *top = static_cast<record *>(o.blank(sizeof(record)));
  *top = {7, 7};
  auto const *all = static_cast<record const *>(o.base());
  EXPECT_EQ(all[998].a, 998u);
  EXPECT_EQ(all[999].a, 7u);
  EXPECT_EQ(all[0].b, ~uint64_t{0});
}

TEST(ObstackDeathTest, ExhaustionHasNoProgramName) {
  set_program_name("prog");
  // The huge request overflows the size sum before malloc is reached. The statement runs in a
  // child process, so setting exit_failure does not leak into this one.
  EXPECT_EXIT(
      {
        exit_failure = 4;
        obstack o;
        o.grow1('x');
        o.blank(SIZE_MAX - 10);
      },
      ::testing::ExitedWithCode(4), "^memory exhausted\n$");
  EXPECT_EXIT(
      {
        exit_failure = 0;
        obstack o;
        o.blank(SIZE_MAX - 10);
      },
      ::testing::KilledBySignal(SIGABRT), "^memory exhausted\n$");
}

}  // namespace
}  // namespace tessu
