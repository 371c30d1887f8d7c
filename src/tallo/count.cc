#include "src/tallo/count.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "lib/error.h"
#include "lib/quotearg.h"
#include "src/tallo/counts.h"
#include "src/tallo/mb_scan.h"
#include "src/tallo/newlines.h"
#include "src/tallo/safe_read.h"
#include "src/tallo/text_scan.h"

namespace tallo {

namespace {

// One buffer for the whole run. 256 KiB fits the L2 cache and needs a sixteenth of the system
// calls of 16 KiB (measured: 10 to 15% faster than 16 KiB for short lines and for the default
// counts, on a hot page cache). Benchmark before changing.
constexpr size_t buffer_size = 256 * 1024;
alignas(64) unsigned char buffer[buffer_size];

// Reads fd to its end, handing every block to `consume` and adding its length to *bytes.
template <class Consume>
bool read_all(int fd, uint64_t *bytes, Consume &&consume) {
  for (;;) {
    size_t n = safe_read(fd, buffer, buffer_size);
    if (n == 0) return true;
    if (n == SAFE_READ_ERROR) return false;
    *bytes += n;
    consume(buffer, n);
  }
}

bool usable_st_size(struct stat const &st) { return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode); }

// Bytes only: from the file size when the size can be trusted, else by reading.
bool count_bytes(int fd, input_status *status, off_t start_offset, counts *c) {
  if (status->stat_result > 0) status->stat_result = fstat(fd, &status->info) == 0 ? 0 : -1;
  if (status->stat_result == 0 && usable_st_size(status->info) && status->info.st_size >= 0) {
    off_t end = status->info.st_size;
    if (start_offset < 0) start_offset = lseek(fd, 0, SEEK_CUR);
    // Files such as those of /proc report a size of exactly some pages whatever they hold,
    // so a size that is a multiple of the page size is checked by reading the tail.
    if (static_cast<uintmax_t>(end) % page_size != 0) {
      c->bytes = static_cast<uintmax_t>(start_offset) <= static_cast<uintmax_t>(end)
                     ? static_cast<uint64_t>(end - start_offset)
                     : 0;
      return true;
    }
    off_t blk = status->info.st_blksize > 0 ? status->info.st_blksize : 512;
    off_t hi = end - end % (blk + 1);
    if (0 <= start_offset && start_offset < hi && lseek(fd, hi, SEEK_SET) >= 0)
      c->bytes = static_cast<uint64_t>(hi - start_offset);
  }
  fdadvise_sequential(fd);
  return read_all(fd, &c->bytes, [](unsigned char const *, size_t) {});
}

bool count_lines(int fd, counts *c) {
  bool use_memchr = false;
  return read_all(fd, &c->bytes, [&](unsigned char const *p, size_t n) {
    c->lines += count_newlines(reinterpret_cast<char const *>(p), n, &use_memchr);
  });
}

bool count_text(int fd, scan_mode mode, counts *c) {
  text_scanner scanner(mode, print_linelength);
  uint64_t bytes = 0;
  bool ok = read_all(fd, &bytes, [&](unsigned char const *p, size_t n) { scanner.feed(p, n); });
  int read_errno = errno;  // the caller reports it
  *c = scanner.finish();
  c->bytes = bytes;
  errno = read_errno;
  return ok;
}

}  // namespace

bool count_file(int fd, char const *name, input_status *status, off_t start_offset) {
  bool multibyte = MB_CUR_MAX > 1;
  bool need_bytes = multibyte ? print_bytes : print_bytes || print_chars;
  bool need_chars = multibyte && print_chars;
  bool need_words_or_width = print_words || print_linelength;
  counts c;
  bool ok;

  if (!need_bytes || need_chars || print_lines || need_words_or_width) fdadvise_sequential(fd);

  if (need_bytes && !need_chars && !print_lines && !need_words_or_width) {
    ok = count_bytes(fd, status, start_offset, &c);
  } else if (!need_chars && !need_words_or_width) {
    ok = count_lines(fd, &c);
  } else {
    scan_mode mode;
    if (text_scan_supported(&mode))
      ok = count_text(fd, mode, &c);
    else
      ok = scan_multibyte(fd, print_linelength, &c);
  }

  if (!ok)
    tessu::error(0, errno, "%s",
                 tessu::quotearg_n_style_colon(0, tessu::shell_escape_quoting_style,
                                               name ? name : "standard input"));
  if (print_chars && !need_chars) c.chars = c.bytes;
  write_counts(c.lines, c.words, c.chars, c.bytes, c.linelength, name);
  total_lines += c.lines;
  total_words += c.words;
  total_chars += c.chars;
  total_bytes += c.bytes;
  max_line_length = std::max(max_line_length, c.linelength);
  return ok;
}

}  // namespace tallo
