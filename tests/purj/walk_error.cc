// Link-time stand-in for fts_read used by one test build of purj: a directory named
// "walk-error" comes back as a walk error with EIO. The C library's walker reports its own
// failures by ending the walk instead, so such an entry cannot be produced for real.
#include <errno.h>
#include <fts.h>
#include <string.h>

extern "C" FTSENT *__real_fts_read(FTS *walk);

extern "C" FTSENT *__wrap_fts_read(FTS *walk) {
  FTSENT *entry = __real_fts_read(walk);
  if (entry != nullptr && entry->fts_info == FTS_D && strcmp(entry->fts_name, "walk-error") == 0) {
    entry->fts_info = FTS_ERR;
    entry->fts_errno = EIO;
  }
  return entry;
}
