/*
 * Splits a stream into names stored in three growing obstacks, for bytes, pointers and lengths,
 * and publishes the two arrays only once the stream has ended.
 */
#include "src/tallo/readtokens0.h"

namespace tallo {

namespace {

void save_token(token_list *list) {
  // Measured before the NUL is appended, so "ab" gives length 2 although three bytes are stored.
  size_t length = list->bytes.object_size();
  list->bytes.grow1('\0');
  char *token = static_cast<char *>(list->bytes.finish());
  list->pointers.grow(&token, sizeof token);
  list->sizes.grow(&length, sizeof length);
  ++list->count;
}

}  // namespace

void readtokens0_init(token_list *list) {
  list->count = 0;
  list->tokens = nullptr;
  list->lengths = nullptr;
}

bool readtokens0(FILE *stream, token_list *list) {
  for (;;) {
    int c = getc_unlocked(stream);
    if (c == EOF) {
      if (list->bytes.object_size() != 0) save_token(list);
      break;
    }
    if (c == '\0')
      save_token(list);
    else
      list->bytes.grow1(static_cast<char>(c));
  }
  // The closing null pointer is not counted: two names give three entries in tokens but two in
  // lengths.
  char *end = nullptr;
  list->pointers.grow(&end, sizeof end);
  list->tokens = static_cast<char **>(list->pointers.finish());
  list->lengths = static_cast<size_t *>(list->sizes.finish());
  return !ferror(stream);
}

void readtokens0_free(token_list *list) {
  list->bytes.free(nullptr);
  list->pointers.free(nullptr);
  list->sizes.free(nullptr);
  list->tokens = nullptr;
  list->lengths = nullptr;
  list->count = 0;
}

}  // namespace tallo
