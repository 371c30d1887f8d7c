// Sets of files remembered by (name, inode, device), kept in a Hash_table: used to notice
// that a walk comes back to a file it has already visited.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

#include "lib/hash.h"

namespace tessu {

struct F_triple {
  char *name;  // owned copy
  ino_t st_ino;
  dev_t st_dev;
};

// Hashers and comparators over F_triple entries, for hash_initialize.
std::size_t triple_hash(void const *x, std::size_t table_size);
std::size_t triple_hash_no_name(void const *x, std::size_t table_size);
// Same inode and device, and names that denote the same directory entry (same_name).
bool triple_compare(void const *x, void const *y);
// Same inode and device, and byte-equal names.
bool triple_compare_ino_str(void const *x, void const *y);
// Frees the name and the triple (a data freer).
void triple_free(void *x);

// Stores a triple of a copy of `file` and the inode and device of *stats; nothing for a null
// table. Running out of memory is fatal.
void record_file(Hash_table *ht, char const *file, struct stat const *stats);
// Whether a triple equal to (file, stats) is stored; false for a null table.
bool seen_file(Hash_table const *ht, char const *file, struct stat const *stats);

// True when the last components are byte-equal and the parent directories are the same
// directory. A parent that cannot be examined is fatal (status 1).
bool same_name(char const *source, char const *dest);

}  // namespace tessu
