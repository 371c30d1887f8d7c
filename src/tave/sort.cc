// Output order of the file table.
#include "src/tave/sort.h"

#include <stdlib.h>
#include <string.h>

#include "lib/xalloc.h"

namespace tave {

static int compare_names(void const *a, void const *b) {
  fileinfo const *fa = *static_cast<fileinfo *const *>(a);
  fileinfo const *fb = *static_cast<fileinfo *const *>(b);
  return xstrcoll(fa->name, fb->name);
}

int xstrcoll(char const *a, char const *b) { return strcoll(a, b); }

void mpsort(void const **base, size_t n, int (*cmp)(void const *, void const *)) {
  qsort(base, n, sizeof *base, cmp);
}

void sort_files() {
  // Room for the merge sort's scratch space behind the live entries.
  if (sorted_file_alloc < cwd_n_used + cwd_n_used / 2) {
    free(sorted_file);
    sorted_file = static_cast<fileinfo **>(tessu::xnmalloc(cwd_n_used, 3 * sizeof *sorted_file));
    sorted_file_alloc = 3 * cwd_n_used;
  }
  for (size_t i = 0; i < cwd_n_used; i++) sorted_file[i] = &cwd_file[i];
  if (sort_type == sort_none) return;
  mpsort(const_cast<void const **>(reinterpret_cast<void **>(sorted_file)), cwd_n_used,
         compare_names);
}

}  // namespace tave
