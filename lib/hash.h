// A chained hash table of caller-owned pointers with prime bucket counts and automatic
// growth. Bucket heads are stored inline and removed overflow nodes are kept on a free list,
// so a table whose entries mostly sit in distinct buckets needs no allocation per entry.
// Entries are never copied: the table stores the pointers it is given.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace tessu {

struct hash_tuning {
  // Fractions of the bucket count: below shrink_threshold used buckets the table shrinks by
  // shrink_factor; above growth_threshold it grows by growth_factor.
  float shrink_threshold;
  float shrink_factor;
  float growth_threshold;
  float growth_factor;
  bool is_n_buckets;  // sizes given to the table are bucket counts, not entry counts
};
using Hash_tuning = hash_tuning;

struct hash_table;
using Hash_table = hash_table;

// Must return an index below n_buckets; anything else aborts.
using Hash_hasher = std::size_t (*)(void const *entry, std::size_t n_buckets);
using Hash_comparator = bool (*)(void const *a, void const *b);
using Hash_data_freer = void (*)(void *entry);
using Hash_processor = bool (*)(void *entry, void *processor_data);

// Statistics; none of them fail.
std::size_t hash_get_n_buckets(Hash_table const *table);
std::size_t hash_get_n_buckets_used(Hash_table const *table);
std::size_t hash_get_n_entries(Hash_table const *table);
std::size_t hash_get_max_bucket_length(Hash_table const *table);
// Recounts buckets and entries and tells whether they agree with the table's counters.
bool hash_table_ok(Hash_table const *table);
void hash_print_statistics(Hash_table const *table, std::FILE *stream);

// The stored entry equal to `entry` (same pointer, or equal by the comparator), or null.
void *hash_lookup(Hash_table const *table, void const *entry);

// Iteration in bucket order; hash_get_next returns null after the last entry. REQUIRES: the
// entry given to hash_get_next is stored in the table. hash_get_first aborts when the
// table's counters disagree with its buckets.
void *hash_get_first(Hash_table const *table);
void *hash_get_next(Hash_table const *table, void const *entry);
// Copies at most buffer_size entries into buffer; returns how many were copied.
std::size_t hash_get_entries(Hash_table const *table, void **buffer, std::size_t buffer_size);
// Calls processor on each entry until it returns false; returns the number of true results.
std::size_t hash_do_for_each(Hash_table const *table, Hash_processor processor,
                             void *processor_data);

// Ready-made hashers for NUL-terminated texts: h*31 + byte, and the rotate-and-add hash.
std::size_t hash_string(char const *string, std::size_t n_buckets);
std::size_t hash_pjw(char const *string, std::size_t tablesize);

// Resets *tuning to the defaults: shrink 0.0 / 1.0, growth 0.8 / 1.414, entry counts.
void hash_reset_tuning(Hash_tuning *tuning);

// A table sized for candidate entries (or buckets, with is_n_buckets). Null tuning, hasher or
// comparator mean the defaults (pointer hash and pointer identity); data_freer may be null.
// The tuning is referenced, not copied, and must outlive the table. Returns null on an
// invalid tuning, an impossible size or allocation failure.
Hash_table *hash_initialize(std::size_t candidate, Hash_tuning const *tuning,
                            Hash_hasher hasher, Hash_comparator comparator,
                            Hash_data_freer data_freer);
// Remove all entries (calling data_freer on each); hash_free also frees the table.
void hash_clear(Hash_table *table);
void hash_free(Hash_table *table);

// Moves all entries into a table sized for `candidate`. False on failure, table unchanged.
bool hash_rehash(Hash_table *table, std::size_t candidate);

// 1: inserted; 0: an equal entry exists (stored in *matched_ent when non-null); -1: out of
// memory. A null entry aborts.
int hash_insert_if_absent(Hash_table *table, void const *entry, void const **matched_ent);
// The stored equal entry, else `entry` once inserted; null when out of memory.
void *hash_insert(Hash_table *table, void const *entry);
// Removes and returns the stored entry equal to `entry`, or null when there is none.
void *hash_delete(Hash_table *table, void const *entry);

struct hash_table_deleter {
  void operator()(Hash_table *table) const { hash_free(table); }
};
using hash_table_ptr = std::unique_ptr<Hash_table, hash_table_deleter>;

}  // namespace tessu
