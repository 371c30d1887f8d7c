/*
 * Exercises the chained hash table through its public functions, checking bucket counts, growth
 * and shrinking, chains, rehash failures, iteration, freeing and the text hashers. Entries are
 * mostly ints owned by the test and stored by address, so they must stay in place while the table
 * uses them. Two hashers steer the layout: one places a value at its remainder by the bucket
 * count, the other piles everything into bucket 0, so the expected counts can be worked out by
 * hand. After inserts, deletes and rehashes, hash_table_ok recounts the buckets against the
 * table's counters. A flag shared with a replacement malloc makes node allocations fail during one
 * rehash.
 */
#include "lib/hash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer through a predefined macro, while Clang answers through
// __has_feature, so both are asked.
#define TESSU_HASH_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSU_HASH_TEST_ASAN 1
#endif
#endif

// A node allocation that fails on request: the only way to reach the path that moves the
// entries back after a rehash ran out of memory halfway. The address sanitizer owns malloc
// itself, so there the seam is left out and its test skipped.
namespace {
// Zero-initialised before any code runs. That matters because malloc is called during program
// start-up, long before a test can set the flag.
bool fail_node_allocations;
}  // namespace
#ifndef TESSU_HASH_TEST_ASAN
// The C library's own entry to its allocator. The replacement below has to call this name, since
// calling malloc would recurse into itself.
extern "C" void *__libc_malloc(std::size_t size);
// Replaces malloc for the whole test program, googletest included, so the flag should be up just
// for the call under test.
extern "C" void *malloc(std::size_t size) {
  // Matches requests of exactly two pointers, 16 bytes on a 64-bit machine. A bucket array is
  // larger and still gets its memory, so a rehash starts moving entries before it fails.
  if (fail_node_allocations && size == 2 * sizeof(void *)) return nullptr;
  return __libc_malloc(size);
}
#endif

namespace tessu {
namespace {

// Entries are ints; the hasher spreads them by value so tests control which buckets fill.
std::size_t by_value(void const *p, std::size_t n) {
  // The remainder keeps the index below n, as the table demands. With 11 buckets, 5 and 16 both
  // land in bucket 5.
  return static_cast<std::size_t>(*static_cast<int const *>(p)) % n;
}
// Compares contents, not addresses, so a separate int with the same value can serve as a probe for
// a stored one.
bool same_value(void const *a, void const *b) {
  return *static_cast<int const *>(a) == *static_cast<int const *>(b);
}
std::size_t all_in_one(void const *, std::size_t) { return 0; }

// Worked example: 1000 entries / 0.8 gives 1250, and the next prime is 1259. With is_n_buckets the
// division is left out, so 20 goes straight to the next prime, 23.
TEST(HashTest, InitialBucketCounts) {
  struct Row {
    std::size_t hint;
    bool is_n_buckets;
    std::size_t buckets;
  } const rows[] = {
      {0, false, 11},    // max(0 / 0.8, 10) made odd and prime
      {8, false, 11},    // 10
      {9, false, 11},    // 11.25
      {100, false, 127}, // 125
      {1000, false, 1259},
      {20, true, 23},    // a bucket count, taken as given before the prime search
      {0, true, 11},
  };
  for (auto const &row : rows) {
    Hash_tuning tuning;
    hash_reset_tuning(&tuning);
    tuning.is_n_buckets = row.is_n_buckets;
    // The table keeps a reference to tuning. Tuning is declared first and so destroyed last, which
    // keeps it alive until the table is gone.
    hash_table_ptr t(hash_initialize(row.hint, &tuning, nullptr, nullptr, nullptr));
    ASSERT_TRUE(t) << row.hint;
    EXPECT_EQ(hash_get_n_buckets(t.get()), row.buckets) << row.hint;
  }
}

// SIZE_MAX entries divided by 0.8 no longer fits a size_t. SIZE_MAX / 2 fits as a bucket count,
// but its size in bytes would not.
TEST(HashTest, ImpossibleSizeIsRefused) {
  EXPECT_EQ(hash_initialize(SIZE_MAX, nullptr, nullptr, nullptr, nullptr), nullptr);
  Hash_tuning tuning;
  hash_reset_tuning(&tuning);
  tuning.is_n_buckets = true;
  EXPECT_EQ(hash_initialize(SIZE_MAX / 2, &tuning, nullptr, nullptr, nullptr), nullptr);
}

// The limits themselves count as invalid: a growth threshold of exactly 0.1 or 0.9 is refused,
// while 0.85 passes.
TEST(HashTest, TuningChecks) {
  struct Row {
    Hash_tuning tuning;
    bool accepted;
    char const *why;
  } const rows[] = {
      {{0.0f, 1.0f, 0.8f, 1.414f, false}, true, "the defaults"},
      {{0.2f, 0.5f, 0.8f, 2.0f, false}, true, "a shrinking table"},
      {{0.0f, 1.0f, 0.1f, 1.414f, false}, false, "growth threshold at 0.1"},
      {{0.0f, 1.0f, 0.9f, 1.414f, false}, false, "growth threshold at 0.9"},
      {{0.0f, 1.0f, 0.85f, 1.414f, false}, true, "growth threshold below 0.9"},
      {{0.0f, 1.0f, 0.8f, 1.1f, false}, false, "growth factor at 1.1"},
      {{-0.1f, 1.0f, 0.8f, 1.414f, false}, false, "negative shrink threshold"},
      {{0.0f, 1.01f, 0.8f, 1.414f, false}, false, "shrink factor above 1"},
      {{0.5f, 0.6f, 0.8f, 1.414f, false}, false, "shrink factor not 0.1 above its threshold"},
      {{0.7f, 1.0f, 0.8f, 1.414f, false}, false, "shrink threshold too close to growth"},
  };
  for (auto const &row : rows) {
    // The first row shows that size 0 works with the default tuning, so a null result here points
    // at the tuning and not at the size.
    Hash_table *t = hash_initialize(0, &row.tuning, nullptr, nullptr, nullptr);
    EXPECT_EQ(t != nullptr, row.accepted) << row.why;
    // For refused rows t is null, so the loop relies on hash_free accepting null.
    hash_free(t);
  }
}

TEST(HashTest, InsertLookupAndDuplicates) {
  hash_table_ptr t(hash_initialize(0, nullptr, by_value, same_value, nullptr));
  int a = 5, b = 5, c = 16;  // b equals a; c shares a's bucket among 11
  EXPECT_EQ(hash_insert(t.get(), &a), &a);
  EXPECT_EQ(hash_insert(t.get(), &a), &a);  // the same pointer again
  void const *matched = nullptr;
  // b has a's value at another address, so the match has to come from the comparator. The stored
  // pointer stays &a and b is not added.
  EXPECT_EQ(hash_insert_if_absent(t.get(), &b, &matched), 0);
  EXPECT_EQ(matched, &a);
  EXPECT_EQ(hash_insert_if_absent(t.get(), &c, nullptr), 1);
  EXPECT_EQ(hash_get_n_entries(t.get()), 2u);
  EXPECT_EQ(hash_get_n_buckets_used(t.get()), 1u);
  EXPECT_EQ(hash_get_max_bucket_length(t.get()), 2u);
  EXPECT_EQ(hash_lookup(t.get(), &b), &a);
  int probe = 16;
  EXPECT_EQ(hash_lookup(t.get(), &probe), &c);
  int absent = 27;  // same bucket, not stored
  EXPECT_EQ(hash_lookup(t.get(), &absent), nullptr);
  EXPECT_TRUE(hash_table_ok(t.get()));
}

// The limit is 0.8 * 11 = 8.8 used buckets, compared before the new entry is counted. The ninth
// insert sees 8 and leaves the size alone; the tenth sees 9 and grows the table. 11 * 1.414 is
// about 15.5, and the next prime is 17.
TEST(HashTest, GrowsOnceMoreThanEightOfElevenBucketsAreUsed) {
  hash_table_ptr t(hash_initialize(0, nullptr, by_value, same_value, nullptr));
  int v[10];
  for (int i = 0; i < 9; i++) {
    v[i] = i;
    ASSERT_EQ(hash_insert_if_absent(t.get(), &v[i], nullptr), 1);
  }
  EXPECT_EQ(hash_get_n_buckets(t.get()), 11u);
  EXPECT_EQ(hash_get_n_buckets_used(t.get()), 9u);
  v[9] = 9;
  ASSERT_EQ(hash_insert_if_absent(t.get(), &v[9], nullptr), 1);
  EXPECT_EQ(hash_get_n_buckets(t.get()), 17u);
  EXPECT_EQ(hash_get_n_entries(t.get()), 10u);
  EXPECT_TRUE(hash_table_ok(t.get()));
  for (int i = 0; i < 10; i++) EXPECT_EQ(hash_lookup(t.get(), &v[i]), &v[i]) << i;
}

// Growth depends on used buckets, not on entries: 100 entries in one bucket still count as 1 of
// 11, far below 8.8.
TEST(HashTest, LongChainsAloneNeverGrowTheTable) {
  hash_table_ptr t(hash_initialize(0, nullptr, all_in_one, same_value, nullptr));
  // Sized up front because the table holds addresses of the elements; growing the vector later
  // would move them.
  std::vector<int> v(100);
  for (int i = 0; i < 100; i++) {
    v[i] = i;
    ASSERT_EQ(hash_insert_if_absent(t.get(), &v[i], nullptr), 1);
  }
  EXPECT_EQ(hash_get_n_buckets(t.get()), 11u);
  EXPECT_EQ(hash_get_max_bucket_length(t.get()), 100u);
  EXPECT_TRUE(hash_table_ok(t.get()));
}

TEST(HashTest, DeleteFromHeadsAndChains) {
  hash_table_ptr t(hash_initialize(0, nullptr, all_in_one, same_value, nullptr));
  int v[5] = {0, 1, 2, 3, 4};
  // The loop variable must be a reference. A copy would hand the table the address of a temporary
  // int instead of the array element.
  for (int &x : v) ASSERT_EQ(hash_insert(t.get(), &x), &x);
  // The head is the first inserted; later ones follow it in the chain.
  int head = 0, middle = 3, gone = 42;
  // The head lives in the bucket itself, not in a node, so removing it must leave the rest of the
  // chain reachable. The lookups of 1, 2 and 4 below check that.
  EXPECT_EQ(hash_delete(t.get(), &head), &v[0]);
  EXPECT_EQ(hash_delete(t.get(), &middle), &v[3]);
  EXPECT_EQ(hash_delete(t.get(), &gone), nullptr);
  EXPECT_EQ(hash_delete(t.get(), &head), nullptr);
  EXPECT_EQ(hash_get_n_entries(t.get()), 3u);
  EXPECT_TRUE(hash_table_ok(t.get()));
  for (int i : {1, 2, 4}) EXPECT_EQ(hash_lookup(t.get(), &v[i]), &v[i]) << i;
  // Recycled nodes serve new insertions.
  int w[3] = {10, 11, 12};
  // The two deletions left two spare nodes. Three inserts use those up and need one fresh
  // allocation, so both sources of nodes are exercised.
  for (int &x : w) ASSERT_EQ(hash_insert(t.get(), &x), &x);
  EXPECT_EQ(hash_get_n_entries(t.get()), 6u);
  EXPECT_TRUE(hash_table_ok(t.get()));
  for (int i : {1, 2, 4}) ASSERT_EQ(hash_delete(t.get(), &v[i]), &v[i]);
  for (int &x : w) ASSERT_EQ(hash_delete(t.get(), &x), &x);
  EXPECT_EQ(hash_get_n_entries(t.get()), 0u);
  EXPECT_EQ(hash_get_n_buckets_used(t.get()), 0u);
  EXPECT_EQ(hash_get_first(t.get()), nullptr);
}

// The default shrink threshold is 0.0, and the used fraction cannot fall below zero, even in an
// empty table.
TEST(HashTest, DefaultTuningNeverShrinks) {
  hash_table_ptr t(hash_initialize(1000, nullptr, by_value, same_value, nullptr));
  std::vector<int> v(1000);
  for (int i = 0; i < 1000; i++) {
    v[i] = i;
    ASSERT_EQ(hash_insert(t.get(), &v[i]), &v[i]);
  }
  std::size_t buckets = hash_get_n_buckets(t.get());
  for (int i = 0; i < 1000; i++) ASSERT_EQ(hash_delete(t.get(), &v[i]), &v[i]);
  EXPECT_EQ(hash_get_n_buckets(t.get()), buckets);
}

TEST(HashTest, ShrinkingTuningShrinks) {
  // Static because the table refers to the tuning instead of copying it.
  static Hash_tuning const shrinking = {0.2f, 0.5f, 0.8f, 2.0f, false};
  hash_table_ptr t(hash_initialize(1000, &shrinking, by_value, same_value, nullptr));
  std::vector<int> v(1000);
  for (int i = 0; i < 1000; i++) {
    v[i] = i;
    ASSERT_EQ(hash_insert(t.get(), &v[i]), &v[i]);
  }
  std::size_t buckets = hash_get_n_buckets(t.get());
  // The table starts with 1259 buckets, so shrinking is due below 0.2 * 1259 = 251.8 used ones.
  // Leaving 10 entries goes well past that mark.
  for (int i = 0; i < 990; i++) ASSERT_EQ(hash_delete(t.get(), &v[i]), &v[i]);
  EXPECT_LT(hash_get_n_buckets(t.get()), buckets);
  EXPECT_TRUE(hash_table_ok(t.get()));
  for (int i = 990; i < 1000; i++) EXPECT_EQ(hash_lookup(t.get(), &v[i]), &v[i]) << i;
}

TEST(HashTest, RehashKeepsEveryEntry) {
  hash_table_ptr t(hash_initialize(0, nullptr, by_value, same_value, nullptr));
  std::vector<int> v(50);
  for (int i = 0; i < 50; i++) {
    v[i] = i * 7;
    ASSERT_EQ(hash_insert(t.get(), &v[i]), &v[i]);
  }
  ASSERT_TRUE(hash_rehash(t.get(), 1000));
  EXPECT_EQ(hash_get_n_buckets(t.get()), 1259u);
  ASSERT_TRUE(hash_rehash(t.get(), 0));  // smaller than the entries: chains form
  EXPECT_EQ(hash_get_n_buckets(t.get()), 11u);
  EXPECT_EQ(hash_get_n_entries(t.get()), 50u);
  // 7 and 11 share no factor, so the multiples of 7 reach all 11 remainders and no bucket stays
  // empty.
  EXPECT_EQ(hash_get_n_buckets_used(t.get()), 11u);
  EXPECT_TRUE(hash_table_ok(t.get()));
  for (int i = 0; i < 50; i++) EXPECT_EQ(hash_lookup(t.get(), &v[i]), &v[i]) << i;
  EXPECT_FALSE(hash_rehash(t.get(), SIZE_MAX));
  EXPECT_EQ(hash_get_n_buckets(t.get()), 11u);
}

TEST(HashTest, FailedRehashLeavesTheTableAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reports an impossible allocation instead of failing it";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer reports an impossible allocation instead of failing it";
#endif
#endif
  // Where this file cannot be opened, the check is passed over and the test goes on.
  if (std::FILE *f = std::fopen("/proc/sys/vm/overcommit_memory", "r")) {
    int mode = std::fgetc(f);
    std::fclose(f);
    if (mode == '1') GTEST_SKIP() << "the kernel grants every allocation (overcommit mode 1)";
  }
  static Hash_tuning tuning;
  hash_reset_tuning(&tuning);
  // Makes the size given to hash_rehash a bucket count, so 2^40 is used without the division by
  // 0.8.
  tuning.is_n_buckets = true;
  hash_table_ptr t(hash_initialize(0, &tuning, by_value, same_value, nullptr));
  // 2 and 13 share bucket 2 of 11, so the check covers a chain as well as a lone entry.
  int v[3] = {1, 2, 13};
  for (int &x : v) ASSERT_EQ(hash_insert(t.get(), &x), &x);
  // 2^40 buckets of 16 bytes cannot be had on any machine this runs on.
  EXPECT_FALSE(hash_rehash(t.get(), std::size_t{1} << 40));
  EXPECT_EQ(hash_get_n_buckets(t.get()), 11u);
  EXPECT_EQ(hash_get_n_entries(t.get()), 3u);
  EXPECT_TRUE(hash_table_ok(t.get()));
  for (int &x : v) EXPECT_EQ(hash_lookup(t.get(), &x), &x);
}

TEST(HashTest, RehashThatRunsOutOfNodesMovesEverythingBack) {
#ifdef TESSU_HASH_TEST_ASAN
  GTEST_SKIP() << "the node allocation cannot be failed under the address sanitizer";
#endif
  static Hash_tuning tuning;
  hash_reset_tuning(&tuning);
  tuning.is_n_buckets = true;
  hash_table_ptr t(hash_initialize(0, &tuning, by_value, same_value, nullptr));
  // In 11 buckets: 0 and 11 chained in bucket 0, the rest alone. In 13 all but 11 share
  // bucket 0, which needs more nodes than the old layout had, so the move fails at 26.
  int v[] = {0, 11, 13, 26, 39};
  for (int &x : v) ASSERT_EQ(hash_insert(t.get(), &x), &x);
  ASSERT_EQ(hash_get_n_buckets_used(t.get()), 4u);
  fail_node_allocations = true;
  // The old layout holds one overflow node, for 11. In 13 buckets 11 stands alone, so that node
  // can serve 13, and 26 finds none left. The result is kept in a variable so the flag is down
  // again before any googletest macro allocates.
  bool rehashed = hash_rehash(t.get(), 13);
  fail_node_allocations = false;
  EXPECT_FALSE(rehashed);
  EXPECT_EQ(hash_get_n_buckets(t.get()), 11u);
  EXPECT_EQ(hash_get_n_entries(t.get()), 5u);
  EXPECT_EQ(hash_get_n_buckets_used(t.get()), 4u);
  EXPECT_EQ(hash_get_max_bucket_length(t.get()), 2u);
  EXPECT_TRUE(hash_table_ok(t.get()));
  for (int &x : v) EXPECT_EQ(hash_lookup(t.get(), &x), &x) << x;
  // With memory to spare the same rehash goes through.
  EXPECT_TRUE(hash_rehash(t.get(), 13));
  EXPECT_EQ(hash_get_n_buckets(t.get()), 13u);
  // 0, 13, 26 and 39 are all multiples of 13 and share bucket 0; 11 sits alone.
  EXPECT_EQ(hash_get_max_bucket_length(t.get()), 4u);
  EXPECT_TRUE(hash_table_ok(t.get()));
  for (int &x : v) EXPECT_EQ(hash_lookup(t.get(), &x), &x) << x;
}

// Records the entry before deciding, so the call that returns false has still seen its entry: four
// are recorded but three calls return true.
bool collect(void *entry, void *data) {
  auto seen = static_cast<std::multiset<int> *>(data);
  seen->insert(*static_cast<int *>(entry));
  return seen->size() < 4;
}

TEST(HashTest, Iteration) {
  hash_table_ptr t(hash_initialize(0, nullptr, by_value, same_value, nullptr));
  int v[6] = {1, 12, 23, 4, 5, 6};  // 1, 12 and 23 share a bucket
  for (int &x : v) ASSERT_EQ(hash_insert(t.get(), &x), &x);

  // A multiset keeps duplicates, so an entry visited twice would make the comparison fail.
  std::multiset<int> walked;
  for (void *p = hash_get_first(t.get()); p; p = hash_get_next(t.get(), p))
    walked.insert(*static_cast<int *>(p));
  EXPECT_EQ(walked, (std::multiset<int>{1, 4, 5, 6, 12, 23}));

  // Smaller than the six entries, to show that copying stops at the buffer's size; the larger
  // buffer then gets all six.
  void *buf[4];
  EXPECT_EQ(hash_get_entries(t.get(), buf, 4), 4u);
  void *all[10];
  EXPECT_EQ(hash_get_entries(t.get(), all, 10), 6u);

  std::multiset<int> seen;
  EXPECT_EQ(hash_do_for_each(t.get(), collect, &seen), 3u);  // the 4th call says stop
  EXPECT_EQ(seen.size(), 4u);
}

// Global because the data freer receives just the entry, with no argument for a test's own state.
int freed;
// Counts without releasing anything, since the entries are elements of a local array.
void count_free(void *) { freed++; }

TEST(HashTest, ClearAndFreeCallTheDataFreerOnEveryEntry) {
  // Held as a raw pointer because the test calls hash_free itself; a hash_table_ptr would free the
  // table a second time.
  Hash_table *t = hash_initialize(0, nullptr, all_in_one, same_value, count_free);
  int v[4] = {1, 2, 3, 4};
  for (int &x : v) ASSERT_EQ(hash_insert(t, &x), &x);
  freed = 0;
  hash_clear(t);
  EXPECT_EQ(freed, 4);
  EXPECT_EQ(hash_get_n_entries(t), 0u);
  EXPECT_EQ(hash_lookup(t, &v[0]), nullptr);
  EXPECT_TRUE(hash_table_ok(t));
  // Refills the cleared table, which shows it is still usable and gives hash_free four entries to
  // pass to the freer.
  for (int &x : v) ASSERT_EQ(hash_insert(t, &x), &x);
  freed = 0;
  hash_free(t);
  EXPECT_EQ(freed, 4);
}

TEST(HashTest, PrintStatistics) {
  hash_table_ptr t(hash_initialize(0, nullptr, all_in_one, same_value, nullptr));
  int v[3] = {1, 2, 3};
  for (int &x : v) hash_insert(t.get(), &x);
  char *text = nullptr;
  std::size_t size = 0;
  // The stream allocates the text buffer itself. The pointer and size are valid once the stream is
  // flushed or closed, hence the fclose before the comparison, and the caller must free the
  // buffer.
  std::FILE *f = open_memstream(&text, &size);
  ASSERT_NE(f, nullptr);
  hash_print_statistics(t.get(), f);
  std::fclose(f);
  EXPECT_STREQ(text,
               "# entries:         3\n"
               "# buckets:         11\n"
               "# buckets used:    1 (9.09%)\n"
               "max bucket length: 3\n");
  std::free(text);
}

TEST(HashTest, StringHashers) {
  EXPECT_EQ(hash_string("", 7), 0u);
  EXPECT_EQ(hash_string("ab", 1000), 105u);  // (97 * 31 + 98) % 1000
  EXPECT_EQ(hash_pjw("", 7), 0u);
  // Reduced by the table size, 49762 % 1000 leaves 762.
  EXPECT_EQ(hash_pjw("ab", 1000), 762u);     // 98 + (97 << 9) = 49762
  // Bytes count as unsigned.
  EXPECT_EQ(hash_pjw("\xff", 1000), 255u);
  // A rotation, not a shift: the ninth byte carries bit 63 round to bit 8.
  EXPECT_EQ(hash_pjw("\x01\x01\x01\x01\x01\x01\x01\x01\x01", SIZE_MAX),
            0x8040201008040301u);
}

// Googletest runs suites whose names end in DeathTest ahead of the others. This hasher returns n
// itself, the first index past the last bucket.
TEST(HashDeathTest, ProgrammingErrorsAbort) {
  hash_table_ptr t(hash_initialize(0, nullptr, [](void const *, std::size_t n) { return n; },
                                   nullptr, nullptr));
  int x = 1;
  EXPECT_DEATH(hash_insert(t.get(), &x), "");
  // A second table with the default hasher, so a bad bucket index cannot be what stops the null
  // insert.
  hash_table_ptr u(hash_initialize(0, nullptr, nullptr, nullptr, nullptr));
  EXPECT_DEATH(hash_insert(u.get(), nullptr), "");
}

}  // namespace
}  // namespace tessu
