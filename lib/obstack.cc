#include "lib/obstack.h"

#include <stdio.h>
#include <stdlib.h>

#include "lib/error.h"
#include "lib/gettext.h"

namespace tessu {

namespace {

// The stack's own failure message carries no program name.
[[noreturn]] void obstack_alloc_failed() {
  fprintf(stderr, "%s\n", _("memory exhausted"));
  // Running out of memory must never pass for success.
  if (exit_failure) exit(exit_failure);
  abort();
}

}  // namespace

void obstack::new_chunk(size_t length) {
  size_t const obj_size = object_size();
  size_t new_size;
  if (__builtin_add_overflow(obj_size, length, &new_size) ||
      __builtin_add_overflow(new_size, (obj_size >> 3) + (alignment - 1) + 100, &new_size))
    obstack_alloc_failed();
  if (new_size < chunk_size) new_size = chunk_size;

  auto *fresh = static_cast<chunk *>(malloc(new_size));
  if (!fresh) obstack_alloc_failed();
  fresh->prev = chunk_;
  fresh->limit = reinterpret_cast<char *>(fresh) + new_size;

  char *const object = contents_of(fresh);
  if (obj_size) memcpy(object, object_base_, obj_size);

  // The old chunk held nothing but the partial object, which now lives in the new one.
  chunk *old = chunk_;
  if (old && !maybe_empty_object_ && object_base_ == contents_of(old)) {
    fresh->prev = old->prev;
    ::free(old);
  }

  chunk_ = fresh;
  chunk_limit_ = fresh->limit;
  object_base_ = object;
  next_free_ = object + obj_size;
  maybe_empty_object_ = false;
}

void obstack::free(void *object) {
  char *const obj = static_cast<char *>(object);
  chunk *c = chunk_;
  while (c && (reinterpret_cast<char *>(c) >= obj || c->limit < obj)) {
    chunk *prev = c->prev;
    ::free(c);
    c = prev;
    // An empty object may now sit at the start of the chunk that becomes current.
    maybe_empty_object_ = true;
  }
  if (c) {
    chunk_ = c;
    chunk_limit_ = c->limit;
    object_base_ = next_free_ = obj;
  } else if (obj) {
    abort();
  } else {
    chunk_ = nullptr;
    object_base_ = next_free_ = chunk_limit_ = nullptr;
    maybe_empty_object_ = false;
  }
}

}  // namespace tessu
