/*
 * Hands out input names one at a time from a null-ended array or a stream of NUL-terminated names.
 * The init function that built the iterator decides `fp`, and a set `fp` selects the stream branch
 * in the later calls. The caller repeats argv_iter until it returns null, then frees the iterator.
 */
#include "src/tallo/argv_iter.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/types.h>

namespace tallo {

struct argv_iterator {
  // Stream kind.
  FILE *fp = nullptr;
  size_t item_idx = 0;
  char *tok = nullptr;
  size_t buf_len = 0;
  // Array kind.
  char **arg_list = nullptr;
  char **p = nullptr;
};

argv_iterator *argv_iter_init_argv(char **argv) {
  auto *ai = static_cast<argv_iterator *>(malloc(sizeof(argv_iterator)));
  if (!ai) return nullptr;
  *ai = argv_iterator{};
  ai->arg_list = argv;
  ai->p = argv;
  return ai;
}

argv_iterator *argv_iter_init_stream(FILE *stream) {
  auto *ai = static_cast<argv_iterator *>(malloc(sizeof(argv_iterator)));
  if (!ai) return nullptr;
  *ai = argv_iterator{};
  ai->fp = stream;
  return ai;
}

char *argv_iter(argv_iterator *ai, argv_iter_err *err) {
  if (ai->fp) {
    // getdelim grows the buffer as needed and keeps it across calls.
    errno = 0;
    // errno was cleared first so that a stale ENOMEM cannot make plain end of input look like
    // exhausted memory.
    ssize_t len = getdelim(&ai->tok, &ai->buf_len, '\0', ai->fp);
    if (len < 0) {
      if (ferror(ai->fp))
        *err = ITER_READ_ERROR;
      else if (errno == ENOMEM)
        *err = ITER_NO_MEMORY;
      else
        *err = ITER_EOF;
      return nullptr;
    }
    *err = ITER_OK;
    ++ai->item_idx;
    return ai->tok;
  }
  if (*ai->p == nullptr) {
    *err = ITER_EOF;
    return nullptr;
  }
  *err = ITER_OK;
  return *ai->p++;
}

size_t argv_iter_n_args(argv_iterator const *ai) {
  // After two names from an array, `p - arg_list` is 2.
  return ai->fp ? ai->item_idx : static_cast<size_t>(ai->p - ai->arg_list);
}

void argv_iter_free(argv_iterator *ai) {
  if (ai->fp) free(ai->tok);
  free(ai);
}

}  // namespace tallo
