// Output order of the file table: fills sorted_file (declared in files.h) for the cwd_n_used
// records by the sort key, the reverse flag and the directories-first flag. Names compare in
// the locale's collation; when the collation reports an error the whole sort is redone with
// byte comparison. The comparison function is picked once per sort from sort_functions.
#pragma once

#include <stddef.h>
#include <string.h>

#include "src/tave/files.h"

namespace tave {

// Orders sorted_file[0 .. cwd_n_used) for the current table; with sort_none it only sets up
// reading order. Grows sorted_file to 3 * cwd_n_used pointers when it holds fewer than
// cwd_n_used + cwd_n_used / 2 (fatal through xalloc_die when memory runs out).
void sort_files();

// strcoll with failure detection: when the collation sets errno, the sort in progress is
// abandoned and redone with byte comparison. REQUIRES: called only from a comparison that
// sort_files is running.
int xstrcoll(char const *a, char const *b);

// Negative when a belongs before b, positive when after, 0 when key and tie-break agree.
using sort_function = int (*)(fileinfo const *a, fileinfo const *b);

// Rows: name, extension, size, version, mtime, ctime, atime. Then the byte-comparison flag,
// reverse, directories first. The version row has no byte-comparison entries (null): version
// order never consults the collation.
inline constexpr int sort_function_rows = 7;
extern sort_function const sort_functions[sort_function_rows][2][2][2];

// Stable merge sort of the n pointers at base with cmp. Allocates nothing: REQUIRES at least
// n / 2 writable pointer slots after base[n - 1], used as scratch space.
template <typename T>
void mpsort(T **base, size_t n, int (*cmp)(T const *, T const *));

// The same merge sort over n elements of any copyable type E, with cmp(E, E) returning an int
// as a comparison function does and tmp holding n / 2 elements of scratch space.
template <typename E, typename Cmp>
void merge_sort(E *base, size_t n, Cmp const &cmp, E *tmp);

namespace sort_detail {

// Sorts the n >= 2 elements at b into t[0 .. n): both halves in place, then a merge into t.
template <typename E, typename Cmp>
void merge_sort_into_tmp(E *b, size_t n, E *t, Cmp const &cmp) {
  size_t n1 = n / 2;
  size_t n2 = n - n1;
  E *lo = b;
  E *hi = b + n1;
  merge_sort(hi, n2, cmp, t);
  merge_sort(lo, n1, cmp, t);
  E a = *lo, c = *hi;
  for (;;) {
    if (cmp(a, c) <= 0) {
      *t++ = a;
      if (--n1 == 0) {
        memcpy(static_cast<void *>(t), hi, n2 * sizeof *t);
        return;
      }
      a = *++lo;
    } else {
      *t++ = c;
      if (--n2 == 0) {
        memcpy(static_cast<void *>(t), lo, n1 * sizeof *t);
        return;
      }
      c = *++hi;
    }
  }
}

}  // namespace sort_detail

template <typename E, typename Cmp>
void merge_sort(E *base, size_t n, Cmp const &cmp, E *tmp) {
  if (n <= 2) {
    if (n == 2 && cmp(base[0], base[1]) > 0) {
      E p = base[0];
      base[0] = base[1];
      base[1] = p;
    }
    return;
  }
  size_t n1 = n / 2;
  size_t n2 = n - n1;
  E *lo = base;
  E *hi = base + n1;
  merge_sort(hi, n2, cmp, tmp);
  if (n1 < 2)
    tmp[0] = lo[0];
  else
    sort_detail::merge_sort_into_tmp(lo, n1, tmp, cmp);
  // Merge tmp[0 .. n1) with the upper part from the front; writing never overtakes reading
  // of the upper part, and once tmp is used up the rest of the upper part is in place.
  E a = *tmp, c = *hi;
  for (;;) {
    if (cmp(a, c) <= 0) {
      *base++ = a;
      if (--n1 == 0) return;
      a = *++tmp;
    } else {
      *base++ = c;
      if (--n2 == 0) {
        memcpy(static_cast<void *>(base), tmp, n1 * sizeof *base);
        return;
      }
      c = *++hi;
    }
  }
}

template <typename T>
void mpsort(T **base, size_t n, int (*cmp)(T const *, T const *)) {
  merge_sort(base, n, cmp, base + n);
}

}  // namespace tave
