// The helper pool: threads that wait for a job, take slices of it until none is left, and
// report back; the caller works on the same job meanwhile.
#include "src/tave/parallel.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tave {

namespace {

// Measured on 200,000 files: 2 threads take 0.57 of the serial time, 4 take 0.33, 8 take 0.27;
// past four the gain no longer pays for the processors it keeps busy.
constexpr size_t max_width = 4;

struct job_state {
  void (*job)(void *, size_t, size_t);
  void *context;
  size_t count;
  size_t slice;
  std::atomic<size_t> next;
};

// The pool lives until the process ends and is never destroyed: the helpers wait on its
// condition variables to the end, and destroying a condition variable waits for its waiters.
struct pool_state {
  std::mutex mutex;
  std::condition_variable job_posted;
  std::condition_variable job_finished;
  job_state current;
  unsigned long generation = 0;  // bumped for each job; helpers wait for a change
  size_t busy_helpers = 0;       // helpers still working on the current job
  size_t helpers_started = 0;
};

pool_state *pool;

void work_on(job_state &j) {
  for (;;) {
    size_t begin = j.next.fetch_add(j.slice, std::memory_order_relaxed);
    if (begin >= j.count) return;
    size_t end = begin + j.slice < j.count ? begin + j.slice : j.count;
    j.job(j.context, begin, end);
  }
}

void helper_loop(pool_state &p) {
  unsigned long seen = 0;
  for (;;) {
    {
      std::unique_lock lock(p.mutex);
      p.job_posted.wait(lock, [&] { return p.generation != seen; });
      seen = p.generation;
    }
    work_on(p.current);
    std::lock_guard lock(p.mutex);
    if (--p.busy_helpers == 0) p.job_finished.notify_one();
  }
}

void start_helpers(size_t n) {
  if (!pool) pool = new pool_state;
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  for (; pool->helpers_started < n; pool->helpers_started++) {
    try {
      std::thread(helper_loop, std::ref(*pool)).detach();
    } catch (std::system_error const &) {
      break;  // the threads already started carry the work; the caller always can
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace

size_t parallel_width() {
  static size_t width = [] {
    cpu_set_t cpus;
    size_t n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return n < 1 ? 1 : n < max_width ? n : max_width;
  }();
  return width;
}

void parallel_for(size_t count, size_t slice, void (*job)(void *, size_t, size_t),
                  void *context) {
  if (count == 0) return;
  if (slice == 0) slice = 1;
  size_t helpers = parallel_width() - 1;
  if (helpers > (count - 1) / slice) helpers = (count - 1) / slice;
  if (helpers != 0 && (!pool || pool->helpers_started < helpers)) start_helpers(helpers);
  if (helpers == 0 || pool->helpers_started == 0) {
    job(context, 0, count);
    return;
  }
  pool_state &p = *pool;
  {
    std::lock_guard lock(p.mutex);
    p.current.job = job;
    p.current.context = context;
    p.current.count = count;
    p.current.slice = slice;
    p.current.next.store(0, std::memory_order_relaxed);
    p.busy_helpers = p.helpers_started;
    p.generation++;
  }
  p.job_posted.notify_all();
  work_on(p.current);
  std::unique_lock lock(p.mutex);
  p.job_finished.wait(lock, [&] { return p.busy_helpers == 0; });
}

}  // namespace tave
