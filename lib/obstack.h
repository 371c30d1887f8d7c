// A growable stack of objects: bytes are appended to the current object, `finish` closes it so
// the next object starts after it, and `free` releases an object and everything after it.
// Storage is a chain of chunks, newest first; an object that outgrows its chunk moves to a
// bigger one. Running out of memory prints "memory exhausted" (no program name) and exits with
// exit_failure (aborts when that is 0). The append paths are inline because the lister and
// the counter use them per name.
#pragma once

#include <stddef.h>
#include <string.h>

namespace tessu {

class obstack {
 public:
  // Default chunk size in bytes (header included) and alignment of finished objects.
  static constexpr size_t chunk_size = sizeof(void *) == 8 ? 4064 : 4072;
  static constexpr size_t alignment = sizeof(void *) == 8 ? 16 : 8;

  // Initialises an empty stack; the first chunk is taken on the first append.
  obstack() = default;
  // Releases every chunk.
  ~obstack() { free(nullptr); }
  obstack(const obstack &) = delete;
  obstack &operator=(const obstack &) = delete;

  // Appends n bytes to the current object. The object may move (see base()).
  void grow(void const *data, size_t n) {
    if (room() < n) new_chunk(n);
    if (n) memcpy(next_free_, data, n);
    next_free_ += n;
  }
  // Appends one byte to the current object.
  void grow1(char c) {
    if (next_free_ == chunk_limit_) new_chunk(1);
    *next_free_++ = c;
  }
  // Extends the current object by n uninitialised bytes; returns where they start.
  void *blank(size_t n) {
    if (room() < n) new_chunk(n);
    char *start = next_free_;
    next_free_ += n;
    return start;
  }
  // Removes the last n bytes of the current object. REQUIRES: n <= object_size().
  void shrink(size_t n) { next_free_ -= n; }

  // Size in bytes of the current (unfinished) object.
  size_t object_size() const { return static_cast<size_t>(next_free_ - object_base_); }
  // Start of the current object; valid until the next append that needs a new chunk.
  void *base() const { return object_base_; }
  // Bytes left in the current chunk.
  size_t room() const { return static_cast<size_t>(chunk_limit_ - next_free_); }

  // Closes the current object and returns its address; it stays put until freed.
  void *finish() {
    if (!chunk_) new_chunk(0);  // even an empty first object gets a real address
    char *object = object_base_;
    if (next_free_ == object) maybe_empty_object_ = true;
    next_free_ = align_up(next_free_);
    if (next_free_ > chunk_limit_) next_free_ = chunk_limit_;
    object_base_ = next_free_;
    return object;
  }
  // grow + finish.
  void *copy(void const *data, size_t n) {
    grow(data, n);
    return finish();
  }

  // Frees `object` (an address returned by finish or the base of the current object) and
  // everything allocated after it; it becomes the start of the current object. A null
  // object releases everything; the stack stays usable. Aborts on an address it never gave.
  void free(void *object);

 private:
  struct chunk {
    char *limit;  // one past the chunk's last byte
    chunk *prev;  // the older chunk, or null
  };

  static char *align_up(char *p) {
    auto v = reinterpret_cast<size_t>(p);
    return reinterpret_cast<char *>((v + alignment - 1) & ~(alignment - 1));
  }
  static char *contents_of(chunk *c) { return align_up(reinterpret_cast<char *>(c + 1)); }

  // Moves the current object to a new chunk with room for `length` more bytes.
  void new_chunk(size_t length);

  chunk *chunk_ = nullptr;
  char *object_base_ = nullptr;
  char *next_free_ = nullptr;
  char *chunk_limit_ = nullptr;
  // An empty object may have been finished at the start of the current chunk, so the chunk
  // must not be dropped when the current object moves out of it.
  bool maybe_empty_object_ = false;
};

}  // namespace tessu
