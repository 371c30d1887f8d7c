// (name, inode, device) triples as hash-table entries.
#include "lib/file_set.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "lib/error.h"
#include "lib/filename.h"
#include "lib/quotearg.h"
#include "lib/xalloc.h"

namespace tessu {
namespace {

// Inode numbers are unique only within one device, so both must match.
bool same_inode(F_triple const *a, F_triple const *b) {
  return a->st_ino == b->st_ino && a->st_dev == b->st_dev;
}

void stat_dir_or_die(char const *file, struct stat *st) {
  char *dir = dir_name(file);
  // Exits with the constant EXIT_FAILURE, so a program's own exit_failure has no effect here.
  if (stat(dir, st) != 0) error(EXIT_FAILURE, errno, "%s", quote(dir));
  std::free(dir);
}

}  // namespace

std::size_t triple_hash(void const *x, std::size_t table_size) {
  auto p = static_cast<F_triple const *>(x);
  std::size_t tmp = hash_pjw(p->name, table_size);
  // XOR can lead past the table, hence the last modulo: with size 7, a name hash of 5 and inode
  // 1000 give 1005, then bucket 4. Different spellings of one file may hash apart, so
  // triple_compare needs triple_hash_no_name.
  return (tmp ^ p->st_ino) % table_size;
}

std::size_t triple_hash_no_name(void const *x, std::size_t table_size) {
  auto p = static_cast<F_triple const *>(x);
  return p->st_ino % table_size;
}

bool triple_compare(void const *x, void const *y) {
  auto a = static_cast<F_triple const *>(x);
  auto b = static_cast<F_triple const *>(y);
  // The inode test comes first because same_name calls stat and may end the program.
  return same_inode(a, b) && same_name(a->name, b->name);
}

bool triple_compare_ino_str(void const *x, void const *y) {
  auto a = static_cast<F_triple const *>(x);
  auto b = static_cast<F_triple const *>(y);
  return same_inode(a, b) && std::strcmp(a->name, b->name) == 0;
}

void triple_free(void *x) {
  auto a = static_cast<F_triple *>(x);
  std::free(a->name);
  std::free(a);
}

void record_file(Hash_table *ht, char const *file, struct stat const *stats) {
  if (ht == nullptr) return;
  auto ent = static_cast<F_triple *>(xmalloc(sizeof(F_triple)));
  ent->name = xstrdup(file);
  ent->st_ino = stats->st_ino;
  ent->st_dev = stats->st_dev;
  void *ent_from_table = hash_insert(ht, ent);
  if (ent_from_table == nullptr) xalloc_die();
  // A different pointer means that an equal triple was already stored; the table did not take this
  // one, so it is freed here.
  if (ent_from_table != ent) triple_free(ent);
}

bool seen_file(Hash_table const *ht, char const *file, struct stat const *stats) {
  if (ht == nullptr) return false;
  F_triple new_ent;
  // The probe only borrows the name for the lookup and must never reach triple_free.
  new_ent.name = const_cast<char *>(file);
  new_ent.st_ino = stats->st_ino;
  new_ent.st_dev = stats->st_dev;
  return hash_lookup(ht, &new_ent) != nullptr;
}

bool same_name(char const *source, char const *dest) {
  char const *source_basename = last_component(source);
  char const *dest_basename = last_component(dest);
  std::size_t source_baselen = base_len(source_basename);
  std::size_t dest_baselen = base_len(dest_basename);
  // Equal lengths keep memcmp within both names. Names that differ return here, before any folder
  // is examined.
  if (source_baselen != dest_baselen ||
      std::memcmp(source_basename, dest_basename, source_baselen) != 0)
    return false;

  struct stat source_dir_stats, dest_dir_stats;
  stat_dir_or_die(source, &source_dir_stats);
  stat_dir_or_die(dest, &dest_dir_stats);
  return source_dir_stats.st_ino == dest_dir_stats.st_ino &&
         source_dir_stats.st_dev == dest_dir_stats.st_dev;
}

}  // namespace tessu
