// Output order of the file table.
#include "src/tave/sort.h"

#include <errno.h>
#include <locale.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "lib/filevercmp.h"
#include "lib/xalloc.h"

namespace tave {

// Where a collation failure returns to. Nothing between sort_files and xstrcoll owns a
// resource, so leaving those frames by longjmp loses nothing.
static jmp_buf failed_strcoll;

// The compilers treat strcoll as pure and would drop the errno test after a direct call;
// calling through a volatile pointer keeps it.
static int (*volatile collate)(char const *, char const *) = strcoll;

int xstrcoll(char const *a, char const *b) {
  errno = 0;
  int diff = collate(a, b);
  if (errno) longjmp(failed_strcoll, 1);
  return diff;
}

namespace {

using name_compare = int (*)(char const *, char const *);

int byte_compare(char const *a, char const *b) {
  return strcmp(a, b);
}

// Key comparisons of a before b, each ending in the name tie-break of the variant.

template <name_compare cmp>
int cmp_name(fileinfo const *a, fileinfo const *b) {
  return cmp(a->name, b->name);
}

template <name_compare cmp>
int cmp_extension(fileinfo const *a, fileinfo const *b) {
  char const *ea = strrchr(a->name, '.');
  char const *eb = strrchr(b->name, '.');
  int diff = cmp(ea ? ea : "", eb ? eb : "");
  return diff ? diff : cmp(a->name, b->name);
}

template <name_compare cmp>
int cmp_size(fileinfo const *a, fileinfo const *b) {
  off_t sa = a->stat.st_size, sb = b->stat.st_size;
  int diff = (sa < sb) - (sb < sa);
  return diff ? diff : cmp(a->name, b->name);
}

int timespec_newer_first(struct timespec const &a, struct timespec const &b) {
  if (a.tv_sec != b.tv_sec) return a.tv_sec < b.tv_sec ? 1 : -1;
  return (a.tv_nsec < b.tv_nsec) - (b.tv_nsec < a.tv_nsec);
}

template <name_compare cmp>
int cmp_mtime(fileinfo const *a, fileinfo const *b) {
  int diff = timespec_newer_first(a->stat.st_mtim, b->stat.st_mtim);
  return diff ? diff : cmp(a->name, b->name);
}

template <name_compare cmp>
int cmp_ctime(fileinfo const *a, fileinfo const *b) {
  int diff = timespec_newer_first(a->stat.st_ctim, b->stat.st_ctim);
  return diff ? diff : cmp(a->name, b->name);
}

template <name_compare cmp>
int cmp_atime(fileinfo const *a, fileinfo const *b) {
  int diff = timespec_newer_first(a->stat.st_atim, b->stat.st_atim);
  return diff ? diff : cmp(a->name, b->name);
}

template <name_compare>
int cmp_version(fileinfo const *a, fileinfo const *b) {
  return tessu::filevercmp(a->name, b->name);
}

// The grouping of directories first is never reversed, only the key comparison.
template <sort_function key>
int directories_first_then(fileinfo const *a, fileinfo const *b, bool reverse) {
  int diff = is_directory(b) - is_directory(a);
  if (diff) return diff;
  return reverse ? key(b, a) : key(a, b);
}

}  // namespace

// The named comparison functions of one key: prefix xstrcoll_ or strcmp_, then rev_ and df_.
#define TAVE_SORT_VARIANTS(key, cmp, prefix)                                \
  static int prefix##key(fileinfo const *a, fileinfo const *b) {            \
    return cmp_##key<cmp>(a, b);                                            \
  }                                                                         \
  static int prefix##df_##key(fileinfo const *a, fileinfo const *b) {       \
    return directories_first_then<cmp_##key<cmp>>(a, b, false);             \
  }                                                                         \
  static int rev_##prefix##key(fileinfo const *a, fileinfo const *b) {      \
    return cmp_##key<cmp>(b, a);                                            \
  }                                                                         \
  static int rev_##prefix##df_##key(fileinfo const *a, fileinfo const *b) { \
    return directories_first_then<cmp_##key<cmp>>(a, b, true);              \
  }

#define TAVE_SORT_KEY(key)                     \
  TAVE_SORT_VARIANTS(key, xstrcoll, xstrcoll_) \
  TAVE_SORT_VARIANTS(key, byte_compare, strcmp_)

TAVE_SORT_KEY(name)
TAVE_SORT_KEY(extension)
TAVE_SORT_KEY(size)
TAVE_SORT_KEY(mtime)
TAVE_SORT_KEY(ctime)
TAVE_SORT_KEY(atime)
TAVE_SORT_VARIANTS(version, xstrcoll, xstrcoll_)

#define TAVE_SORT_ROW(key)                                                                \
  {                                                                                       \
    {{xstrcoll_##key, xstrcoll_df_##key}, {rev_xstrcoll_##key, rev_xstrcoll_df_##key}}, { \
      {strcmp_##key, strcmp_df_##key}, {                                                  \
        rev_strcmp_##key, rev_strcmp_df_##key                                             \
      }                                                                                   \
    }                                                                                     \
  }

sort_function const sort_functions[sort_function_rows][2][2][2] = {
    TAVE_SORT_ROW(name),
    TAVE_SORT_ROW(extension),
    TAVE_SORT_ROW(size),
    {{{xstrcoll_version, xstrcoll_df_version}, {rev_xstrcoll_version, rev_xstrcoll_df_version}},
     {{nullptr, nullptr}, {nullptr, nullptr}}},
    TAVE_SORT_ROW(mtime),
    TAVE_SORT_ROW(ctime),
    TAVE_SORT_ROW(atime),
};

#undef TAVE_SORT_ROW
#undef TAVE_SORT_KEY
#undef TAVE_SORT_VARIANTS

// In the C and POSIX locales, and in glibc's C.UTF-8 (code-point collation), strcoll is
// strcmp and cannot fail, so the byte-comparison functions give the identical order without
// the collation call and errno round trip on every comparison.
static bool collation_is_bytewise() {
  char const *locale = setlocale(LC_COLLATE, nullptr);
  if (!locale) return false;
  return !strcmp(locale, "C") || !strcmp(locale, "POSIX") || !strcmp(locale, "C.UTF-8") ||
         !strcmp(locale, "C.utf8");
}

// Byte-order name sorts, the common case of large listings, run on keys that carry the first
// eight bytes of each name, big-endian and NUL-padded, beside the record pointer: unequal
// prefixes order two names exactly as strcmp does, so most comparisons read neither the
// records nor the names scattered over memory (200,000 names: the sort went from about a
// sixth of the run to a few per cent). The order is that of the byte-comparison functions
// of sort_functions. Benchmark before changing it.
namespace {

struct name_key {
  uint64_t prefix;
  fileinfo *f;
  int is_dir;
};

uint64_t prefix_of(char const *name) {
  uint64_t key = 0;
  int i = 0;
  for (; i < 8 && name[i]; i++) key = key << 8 | static_cast<unsigned char>(name[i]);
  for (; i < 8; i++) key <<= 8;
  return key;
}

template <bool reverse, bool dirs_first>
struct name_key_order {
  int operator()(name_key const &a, name_key const &b) const {
    if (dirs_first && a.is_dir != b.is_dir) return b.is_dir - a.is_dir;
    name_key const &x = reverse ? b : a;
    name_key const &y = reverse ? a : b;
    if (x.prefix != y.prefix) return x.prefix < y.prefix ? -1 : 1;
    return strcmp(x.f->name, y.f->name);
  }
};

// Keys and their scratch space; grows with the largest listing and lives until exit.
name_key *keys;
size_t keys_alloc;

template <bool reverse, bool dirs_first>
void sort_keys(size_t n) {
  merge_sort(keys, n, name_key_order<reverse, dirs_first>{}, keys + n);
}

}  // namespace

static void sort_names_bytewise() {
  size_t n = cwd_n_used;
  if (keys_alloc < n + n / 2) {
    free(keys);
    keys = static_cast<name_key *>(tessu::xnmalloc(n, 3 * sizeof *keys));
    keys_alloc = 3 * n;
  }
  for (size_t i = 0; i < n; i++) {
    fileinfo *f = sorted_file[i];
    keys[i] = {prefix_of(f->name), f, directories_first && is_directory(f)};
  }
  if (sort_reverse)
    directories_first ? sort_keys<true, true>(n) : sort_keys<true, false>(n);
  else
    directories_first ? sort_keys<false, true>(n) : sort_keys<false, false>(n);
  for (size_t i = 0; i < n; i++) sorted_file[i] = keys[i].f;
}

static void initialize_ordering_vector() {
  for (size_t i = 0; i < cwd_n_used; i++) sorted_file[i] = &cwd_file[i];
}

void sort_files() {
  size_t n = cwd_n_used;
  if (sorted_file_alloc < n + n / 2) {
    free(sorted_file);
    sorted_file = static_cast<fileinfo **>(tessu::xnmalloc(n, 3 * sizeof *sorted_file));
    sorted_file_alloc = 3 * n;
  }
  initialize_ordering_vector();
  if (sort_type == sort_none) return;

  int row = sort_type == sort_time ? int{sort_time} + int{time_type} : int{sort_type};
  static int const bytewise = collation_is_bytewise();
  // volatile: the flag is changed between setjmp and a longjmp back to it.
  bool volatile use_bytes = bytewise && sort_type != sort_version;
  if (setjmp(failed_strcoll)) {
    use_bytes = true;
    initialize_ordering_vector();
  }
  if (use_bytes && sort_type == sort_name) {
    sort_names_bytewise();
    return;
  }
  mpsort(sorted_file, n, sort_functions[row][use_bytes][sort_reverse][directories_first]);
}

}  // namespace tave
