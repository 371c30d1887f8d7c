// A small pool of helper threads that share out a range of independent jobs with the calling
// thread. The lister uses it to make the status queries of a large directory's entries several
// at a time: the kernel answers queries for different files concurrently, and these queries,
// not the listing's own work, dominate such a run.
//
// Helpers block every signal, so signals reach the main thread only, and they call nothing
// but the job function. Jobs must not write shared state without their own synchronisation.
#pragma once

#include <stddef.h>

namespace tave {

// The number of threads that share a job, the caller included: 1 on a single processor, and
// never more than a few, since beyond that the kernel's own locking gives little more.
size_t parallel_width();

// Runs job(context, begin, end) over consecutive slices of [0, count) of at most `slice`
// indices, on the helpers and the calling thread, in two halves so that the caller can do
// other work meanwhile: parallel_start posts the job to the helpers and returns at once;
// parallel_finish works on the slices still unclaimed, waits for the others, and returns
// when every slice is done. Each index belongs to exactly one call of `job`. One job at a
// time: each parallel_start is followed by its parallel_finish before the next start. The
// helpers start on first use.
//
// parallel_finish calls `idle` (when not null) after each slice it runs and at least every
// few milliseconds while it waits, so that the caller can act on signals meanwhile.
void parallel_start(size_t count, size_t slice,
                    void (*job)(void *context, size_t begin, size_t end), void *context);
void parallel_finish(void (*idle)());

}  // namespace tave
