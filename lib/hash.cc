// Chained hash table. Bucket heads live inline in the bucket array; overflow nodes are
// malloc'd once and recycled through free_entry_list, so steady insert/delete cycles (the
// lister's directory-loop set) allocate nothing. Allocation failures are returned to the
// caller, never made fatal here.
#include "lib/hash.h"

#include <cstdint>
#include <cstdlib>

namespace tessu {

// One link of a chain. The same struct serves as a bucket head inside the array and as a
// separately allocated overflow node; an empty head also has a null next, which lets hash_free
// walk the chains without testing data.
struct hash_entry {
  void *data;  // null marks an empty bucket head
  hash_entry *next;
};

// The table keeps two counts in step with the chains: n_buckets_used for heads holding data and
// n_entries for all stored items. bucket_limit points one past the last head. The tuning is kept
// by pointer, so the caller's struct must live as long as the table. Nodes on free_entry_list
// belong to the table and hold no data.
struct hash_table {
  hash_entry *bucket;
  hash_entry const *bucket_limit;
  std::size_t n_buckets;
  std::size_t n_buckets_used;
  std::size_t n_entries;
  Hash_tuning const *tuning;
  Hash_hasher hasher;
  Hash_comparator comparator;
  Hash_data_freer data_freer;
  hash_entry *free_entry_list;
};

namespace {

constexpr Hash_tuning default_tuning = {0.0f, 1.0f, 0.8f, 1.414f, false};

std::size_t raw_hasher(void const *data, std::size_t n) {
  // Pointers are aligned, so their low bits carry no information.
  std::size_t val = reinterpret_cast<std::uintptr_t>(data);
  // A rotation keeps the three low bits at the top instead of losing them. Address 0x1008 becomes
  // 0x201, that is 513, and lands in bucket 7 of 11; 0x1000 lands in bucket 6.
  val = (val >> 3) | (val << (SIZE_WIDTH - 3));
  return val % n;
}

bool raw_comparator(void const *a, void const *b) { return a == b; }

// Whether the tuning is usable; an unusable one is replaced by the defaults.
bool check_tuning(Hash_table *table) {
  Hash_tuning const *tuning = table->tuning;
  if (tuning == &default_tuning) return true;
  // Single precision on purpose: the thresholds are compared with float products below.
  float const epsilon = 0.1f;
  // Growing must enlarge the table by more than a tenth, and the shrink threshold must lie more
  // than 0.1 below both the shrink factor and the growth threshold; without that gap a table could
  // grow and shrink by turns.
  if (epsilon < tuning->growth_threshold && tuning->growth_threshold < 1 - epsilon &&
      1 + epsilon < tuning->growth_factor && 0 <= tuning->shrink_threshold &&
      tuning->shrink_threshold + epsilon < tuning->shrink_factor &&
      tuning->shrink_factor <= 1 && tuning->shrink_threshold + epsilon < tuning->growth_threshold)
    return true;
  table->tuning = &default_tuning;
  return false;
}

// Trial division by odd divisors; candidate is odd.
bool is_prime(std::size_t candidate) {
  std::size_t divisor = 3;
  std::size_t square = divisor * divisor;
  while (square < candidate && (candidate % divisor)) {
    divisor++;
    // (d + 2)^2 is d^2 + 4(d + 1), and divisor is d + 1 at this point, so the square is kept up by
    // addition: from 3 and 9, adding 16 gives 25 for 5.
    square += 4 * divisor;
    divisor++;
  }
  // The loop also ends when a divisor fits, so the last remainder decides. For 121 it stops at 11
  // with square equal to candidate, and the remainder 0 says not prime.
  return candidate % divisor != 0;
}

std::size_t next_prime(std::size_t candidate) {
  // Starting at 10 or above makes 11 the smallest result and keeps the first divisor, 3, from
  // being the candidate itself.
  if (candidate < 10) candidate = 10;
  candidate |= 1;
  while (SIZE_MAX != candidate && !is_prime(candidate)) candidate += 2;
  return candidate;
}

// The bucket count for `candidate` entries (or buckets), or 0 when none is possible.
std::size_t compute_bucket_size(std::size_t candidate, Hash_tuning const *tuning) {
  if (!tuning->is_n_buckets) {
    // Entry counts are divided by the growth threshold so that they fit without growing: 30
    // entries at 0.8 ask for 37 buckets, already a prime. Zero entries end up at 11.
    float new_candidate = static_cast<float>(candidate) / tuning->growth_threshold;
    if (static_cast<float>(SIZE_MAX) <= new_candidate) return 0;
    candidate = static_cast<std::size_t>(new_candidate);
  }
  // Refusing an oversized request before the prime search spares a trial division that
  // would run for seconds near 2^63.
  constexpr std::size_t max_buckets = static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(hash_entry *);
  if (candidate > max_buckets) return 0;
  candidate = next_prime(candidate);
  if (candidate > max_buckets) return 0;
  return candidate;
}

hash_entry *safe_hasher(Hash_table const *table, void const *key) {
  std::size_t n = table->hasher(key, table->n_buckets);
  // An index out of range from a caller's hasher would reach memory outside the array, so it stops
  // the program.
  if (!(n < table->n_buckets)) std::abort();
  return table->bucket + n;
}

hash_entry *allocate_entry(Hash_table *table) {
  hash_entry *new_entry;
  if (table->free_entry_list) {
    new_entry = table->free_entry_list;
    table->free_entry_list = new_entry->next;
  } else {
    new_entry = static_cast<hash_entry *>(std::malloc(sizeof *new_entry));
  }
  return new_entry;
}

void free_entry(Hash_table *table, hash_entry *entry) {
  entry->data = nullptr;
  entry->next = table->free_entry_list;
  table->free_entry_list = entry;
}

// The stored entry equal to `entry`, with its bucket in *bucket_head. With `remove`, also
// unlinks it (a bucket head is refilled from its chain).
void *hash_find_entry(Hash_table *table, void const *entry, hash_entry **bucket_head,
                      bool remove) {
  hash_entry *bucket = safe_hasher(table, entry);
  *bucket_head = bucket;
  if (bucket->data == nullptr) return nullptr;

  if (entry == bucket->data || table->comparator(entry, bucket->data)) {
    void *data = bucket->data;
    if (remove) {
      if (bucket->next) {
        // The head lives in the array and cannot be unlinked, so the second entry is copied into
        // it and that entry's node is recycled.
        hash_entry *next = bucket->next;
        *bucket = *next;
        free_entry(table, next);
      } else {
        bucket->data = nullptr;
      }
    }
    return data;
  }

  for (hash_entry *cursor = bucket; cursor->next; cursor = cursor->next) {
    if (entry == cursor->next->data || table->comparator(entry, cursor->next->data)) {
      void *data = cursor->next->data;
      if (remove) {
        hash_entry *next = cursor->next;
        cursor->next = next->next;
        free_entry(table, next);
      }
      return data;
    }
  }
  return nullptr;
}

// Moves every entry of src into dst. Overflow nodes are relinked (or recycled when they
// land in an empty head), so with `safe` only they move and nothing is allocated; a later
// call without `safe` moves the heads, which may need nodes. False when a node cannot be had.
bool transfer_entries(Hash_table *dst, Hash_table *src, bool safe) {
  for (hash_entry *bucket = src->bucket; bucket < src->bucket_limit; bucket++) {
    if (!bucket->data) continue;

    hash_entry *next;
    for (hash_entry *cursor = bucket->next; cursor; cursor = next) {
      void *data = cursor->data;
      hash_entry *new_bucket = safe_hasher(dst, data);
      // next must be read before the node is relinked or recycled, since both overwrite
      // cursor->next.
      next = cursor->next;
      if (new_bucket->data) {
        cursor->next = new_bucket->next;
        new_bucket->next = cursor;
      } else {
        new_bucket->data = data;
        dst->n_buckets_used++;
        free_entry(dst, cursor);
      }
    }

    void *data = bucket->data;
    bucket->next = nullptr;
    // The head stays behind with its chain cut off, so the source is still consistent for a second
    // pass.
    if (safe) continue;
    hash_entry *new_bucket = safe_hasher(dst, data);
    if (new_bucket->data) {
      hash_entry *new_entry = allocate_entry(dst);
      // On failure the head still holds its data and the source counters still count it, so the
      // caller can undo the move.
      if (new_entry == nullptr) return false;
      new_entry->data = data;
      new_entry->next = new_bucket->next;
      new_bucket->next = new_entry;
    } else {
      new_bucket->data = data;
      dst->n_buckets_used++;
    }
    bucket->data = nullptr;
    src->n_buckets_used--;
  }
  return true;
}

// Rehashes to n_buckets * factor (times growth_threshold for entry-count tunings).
bool rehash_by_factor(Hash_table *table, float factor) {
  Hash_tuning const *tuning = table->tuning;
  // compute_bucket_size divides an entry-count candidate by the growth threshold, so the threshold
  // is multiplied in here and the two cancel. With factor 1.414 and threshold 0.8, 11 buckets give
  // 12 entries, then 15 buckets, raised to the prime 17.
  float candidate = tuning->is_n_buckets
                        ? static_cast<float>(table->n_buckets) * factor
                        : static_cast<float>(table->n_buckets) * factor * tuning->growth_threshold;
  if (static_cast<float>(SIZE_MAX) <= candidate) return false;
  return hash_rehash(table, static_cast<std::size_t>(candidate));
}

}  // namespace

std::size_t hash_get_n_buckets(Hash_table const *table) { return table->n_buckets; }
std::size_t hash_get_n_buckets_used(Hash_table const *table) { return table->n_buckets_used; }
std::size_t hash_get_n_entries(Hash_table const *table) { return table->n_entries; }

std::size_t hash_get_max_bucket_length(Hash_table const *table) {
  std::size_t max_bucket_length = 0;
  for (hash_entry const *bucket = table->bucket; bucket < table->bucket_limit; bucket++) {
    if (!bucket->data) continue;
    std::size_t bucket_length = 1;
    for (hash_entry const *cursor = bucket->next; cursor; cursor = cursor->next) bucket_length++;
    if (bucket_length > max_bucket_length) max_bucket_length = bucket_length;
  }
  return max_bucket_length;
}

// Recounts heads and chains and compares them with the stored counters; a false result means they
// have drifted apart.
bool hash_table_ok(Hash_table const *table) {
  std::size_t n_buckets_used = 0;
  std::size_t n_entries = 0;
  for (hash_entry const *bucket = table->bucket; bucket < table->bucket_limit; bucket++) {
    if (!bucket->data) continue;
    n_buckets_used++;
    n_entries++;
    for (hash_entry const *cursor = bucket->next; cursor; cursor = cursor->next) n_entries++;
  }
  return n_buckets_used == table->n_buckets_used && n_entries == table->n_entries;
}

void hash_print_statistics(Hash_table const *table, std::FILE *stream) {
  std::size_t n_entries = hash_get_n_entries(table);
  std::size_t n_buckets = hash_get_n_buckets(table);
  std::size_t n_buckets_used = hash_get_n_buckets_used(table);
  std::size_t max_bucket_length = hash_get_max_bucket_length(table);
  std::fprintf(stream, "# entries:         %lu\n", static_cast<unsigned long>(n_entries));
  std::fprintf(stream, "# buckets:         %lu\n", static_cast<unsigned long>(n_buckets));
  std::fprintf(stream, "# buckets used:    %lu (%.2f%%)\n",
               static_cast<unsigned long>(n_buckets_used),
               (100.0 * static_cast<double>(n_buckets_used)) / static_cast<double>(n_buckets));
  std::fprintf(stream, "max bucket length: %lu\n", static_cast<unsigned long>(max_bucket_length));
}

void *hash_lookup(Hash_table const *table, void const *entry) {
  hash_entry const *bucket = safe_hasher(table, entry);
  if (bucket->data == nullptr) return nullptr;
  for (hash_entry const *cursor = bucket; cursor; cursor = cursor->next)
    if (entry == cursor->data || table->comparator(entry, cursor->data)) return cursor->data;
  return nullptr;
}

void *hash_get_first(Hash_table const *table) {
  if (table->n_entries == 0) return nullptr;
  for (hash_entry const *bucket = table->bucket;; bucket++) {
    if (!(bucket < table->bucket_limit)) std::abort();  // the counters lied
    if (bucket->data) return bucket->data;
  }
}

// Finds its place by hashing entry and matching it by address, not with the comparator, so it
// takes the pointer that the table stores. The walk goes down the chain, then to the next used
// head. An insert or delete between calls may rehash and change the order.
void *hash_get_next(Hash_table const *table, void const *entry) {
  hash_entry const *bucket = safe_hasher(table, entry);
  for (hash_entry const *cursor = bucket; cursor; cursor = cursor->next)
    if (cursor->data == entry && cursor->next) return cursor->next->data;
  while (++bucket < table->bucket_limit)
    if (bucket->data) return bucket->data;
  return nullptr;
}

std::size_t hash_get_entries(Hash_table const *table, void **buffer, std::size_t buffer_size) {
  std::size_t counter = 0;
  for (hash_entry const *bucket = table->bucket; bucket < table->bucket_limit; bucket++) {
    if (!bucket->data) continue;
    for (hash_entry const *cursor = bucket; cursor; cursor = cursor->next) {
      // A full buffer ends the copy early, and the return value is the number of pointers written.
      if (counter >= buffer_size) return counter;
      buffer[counter++] = cursor->data;
    }
  }
  return counter;
}

std::size_t hash_do_for_each(Hash_table const *table, Hash_processor processor,
                             void *processor_data) {
  std::size_t counter = 0;
  for (hash_entry const *bucket = table->bucket; bucket < table->bucket_limit; bucket++) {
    if (!bucket->data) continue;
    for (hash_entry const *cursor = bucket; cursor; cursor = cursor->next) {
      if (!processor(cursor->data, processor_data)) return counter;
      counter++;
    }
  }
  return counter;
}

std::size_t hash_string(char const *string, std::size_t n_buckets) {
  std::size_t value = 0;
  // Reducing at each step keeps value below n_buckets. For "ab" and 11 buckets, 97 leaves 9, then
  // 9 * 31 + 98 = 377 leaves 3. The unsigned cast keeps bytes above 127 from being sign-extended.
  for (unsigned char ch; (ch = static_cast<unsigned char>(*string)); string++)
    value = (value * 31 + ch) % n_buckets;
  return value;
}

// Rotates the running value left by 9 bits and adds the next byte, wrapping freely, and reduces
// only at the end: "ab" gives 97 * 512 + 98 = 49762, which is bucket 9 of 11.
std::size_t hash_pjw(char const *string, std::size_t tablesize) {
  std::size_t h = 0;
  for (char const *s = string; *s; s++)
    h = static_cast<unsigned char>(*s) + ((h << 9) | (h >> (SIZE_WIDTH - 9)));
  return h % tablesize;
}

void hash_reset_tuning(Hash_tuning *tuning) { *tuning = default_tuning; }

Hash_table *hash_initialize(std::size_t candidate, Hash_tuning const *tuning,
                            Hash_hasher hasher, Hash_comparator comparator,
                            Hash_data_freer data_freer) {
  // Without these callbacks the table works on pointer identity, so equal contents at two
  // addresses are two entries.
  if (hasher == nullptr) hasher = raw_hasher;
  if (comparator == nullptr) comparator = raw_comparator;

  auto table = static_cast<Hash_table *>(std::malloc(sizeof(Hash_table)));
  if (table == nullptr) return nullptr;

  if (!tuning) tuning = &default_tuning;
  table->tuning = tuning;
  // Here an unusable tuning is an error, although check_tuning has put the defaults in place;
  // hash_insert_if_absent and hash_delete carry on with the defaults instead.
  if (!check_tuning(table)) {
    std::free(table);
    return nullptr;
  }

  table->n_buckets = compute_bucket_size(candidate, tuning);
  if (!table->n_buckets) {
    std::free(table);
    return nullptr;
  }
  // The zeroed memory from calloc gives every head null data and a null next, the empty state.
  table->bucket = static_cast<hash_entry *>(std::calloc(table->n_buckets, sizeof *table->bucket));
  if (table->bucket == nullptr) {
    std::free(table);
    return nullptr;
  }
  table->bucket_limit = table->bucket + table->n_buckets;
  table->n_buckets_used = 0;
  table->n_entries = 0;
  table->hasher = hasher;
  table->comparator = comparator;
  table->data_freer = data_freer;
  table->free_entry_list = nullptr;
  return table;
}

// Empties the table but keeps its bucket array and puts the overflow nodes on the free list, so
// refilling it needs less allocation.
void hash_clear(Hash_table *table) {
  for (hash_entry *bucket = table->bucket; bucket < table->bucket_limit; bucket++) {
    if (!bucket->data) continue;
    hash_entry *next;
    for (hash_entry *cursor = bucket->next; cursor; cursor = next) {
      if (table->data_freer) table->data_freer(cursor->data);
      next = cursor->next;
      free_entry(table, cursor);
    }
    if (table->data_freer) table->data_freer(bucket->data);
    bucket->data = nullptr;
    bucket->next = nullptr;
  }
  table->n_buckets_used = 0;
  table->n_entries = 0;
}

void hash_free(Hash_table *table) {
  if (table == nullptr) return;
  // The data goes first, in a pass of its own that needs the chains intact; the nodes, the free
  // list and the array follow.
  if (table->data_freer && table->n_entries) {
    for (hash_entry *bucket = table->bucket; bucket < table->bucket_limit; bucket++)
      if (bucket->data)
        for (hash_entry *cursor = bucket; cursor; cursor = cursor->next)
          table->data_freer(cursor->data);
  }
  for (hash_entry *bucket = table->bucket; bucket < table->bucket_limit; bucket++) {
    hash_entry *next;
    for (hash_entry *cursor = bucket->next; cursor; cursor = next) {
      next = cursor->next;
      std::free(cursor);
    }
  }
  hash_entry *next;
  for (hash_entry *cursor = table->free_entry_list; cursor; cursor = next) {
    next = cursor->next;
    std::free(cursor);
  }
  std::free(table->bucket);
  std::free(table);
}

bool hash_rehash(Hash_table *table, std::size_t candidate) {
  std::size_t new_size = compute_bucket_size(candidate, table->tuning);
  if (!new_size) return false;
  if (new_size == table->n_buckets) return true;

  // Only a temporary holder on the stack: on success its array and counters are copied into the
  // caller's table, whose address stays valid. n_entries is not copied, because moving entries
  // does not change their number.
  Hash_table storage;
  Hash_table *new_table = &storage;
  new_table->bucket = static_cast<hash_entry *>(std::calloc(new_size, sizeof *new_table->bucket));
  if (new_table->bucket == nullptr) return false;
  new_table->n_buckets = new_size;
  new_table->bucket_limit = new_table->bucket + new_size;
  new_table->n_buckets_used = 0;
  new_table->n_entries = 0;
  new_table->tuning = table->tuning;
  new_table->hasher = table->hasher;
  new_table->comparator = table->comparator;
  new_table->data_freer = table->data_freer;
  // Both tables draw on and feed one free list while entries move.
  new_table->free_entry_list = table->free_entry_list;

  if (transfer_entries(new_table, table, false)) {
    std::free(table->bucket);
    table->bucket = new_table->bucket;
    table->bucket_limit = new_table->bucket_limit;
    table->n_buckets = new_table->n_buckets;
    table->n_buckets_used = new_table->n_buckets_used;
    table->free_entry_list = new_table->free_entry_list;
    return true;
  }

  // A node could not be had midway: move everything back. The overflow nodes go first
  // without allocating, which refills the free list enough for the heads.
  table->free_entry_list = new_table->free_entry_list;
  if (!(transfer_entries(table, new_table, true) && transfer_entries(table, new_table, false)))
    std::abort();
  std::free(new_table->bucket);
  return false;
}

// Returns 1 when entry was stored, 0 when an equal one was there already, and -1 when growing or
// getting a node failed. In the last case the table still holds what it held before.
int hash_insert_if_absent(Hash_table *table, void const *entry, void const **matched_ent) {
  if (!entry) std::abort();  // null marks empty heads and cannot be stored

  hash_entry *bucket;
  if (void *data = hash_find_entry(table, entry, &bucket, false)) {
    if (matched_ent) *matched_ent = data;
    return 0;
  }

  // Growth counts used buckets, not entries: long chains alone never grow the table.
  if (table->n_buckets_used > table->tuning->growth_threshold * table->n_buckets) {
    // The caller's tuning may have changed since the table was made, so it is checked before use,
    // and the test is repeated because the defaults may have replaced it.
    check_tuning(table);
    if (table->n_buckets_used > table->tuning->growth_threshold * table->n_buckets) {
      if (!rehash_by_factor(table, table->tuning->growth_factor)) return -1;
      // Rehashing replaced the array, so bucket must be found anew. A match now would mean that
      // the hasher or comparator contradicts its earlier answer.
      if (hash_find_entry(table, entry, &bucket, false) != nullptr) std::abort();
    }
  }

  void *data = const_cast<void *>(entry);
  if (bucket->data) {
    hash_entry *new_entry = allocate_entry(table);
    if (new_entry == nullptr) return -1;
    new_entry->data = data;
    new_entry->next = bucket->next;
    bucket->next = new_entry;
    table->n_entries++;
    return 1;
  }
  bucket->data = data;
  table->n_entries++;
  table->n_buckets_used++;
  return 1;
}

// Null means failure; a result other than entry means an equal one was already stored and entry
// was not taken, so the caller still has to look after it.
void *hash_insert(Hash_table *table, void const *entry) {
  void const *matched_ent;
  int err = hash_insert_if_absent(table, entry, &matched_ent);
  return err == -1 ? nullptr : const_cast<void *>(err == 0 ? matched_ent : entry);
}

// Hands the removed data back without calling data_freer, so releasing it is up to the caller.
void *hash_delete(Hash_table *table, void const *entry) {
  hash_entry *bucket;
  void *data = hash_find_entry(table, entry, &bucket, true);
  if (!data) return nullptr;

  table->n_entries--;
  // The head is empty only if the chain had no other node; otherwise the used-bucket count stands
  // and no shrinking is considered.
  if (!bucket->data) {
    table->n_buckets_used--;
    if (table->n_buckets_used < table->tuning->shrink_threshold * table->n_buckets) {
      check_tuning(table);
      if (table->n_buckets_used < table->tuning->shrink_threshold * table->n_buckets) {
        // Shrinking failed; at least give the recycled nodes back.
        if (!rehash_by_factor(table, table->tuning->shrink_factor)) {
          hash_entry *next;
          for (hash_entry *cursor = table->free_entry_list; cursor; cursor = next) {
            next = cursor->next;
            std::free(cursor);
          }
          table->free_entry_list = nullptr;
        }
      }
    }
  }
  return data;
}

}  // namespace tessu
