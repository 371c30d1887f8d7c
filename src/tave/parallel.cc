// The helper pool: threads that wait for a job, take slices of it until none is left, and
// report back; the caller works on the same job meanwhile.
#include "src/tave/parallel.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tave {

namespace {

// Measured on 200,000 files: 2 threads take 0.57 of the serial time, 4 take 0.33, 8 take 0.27;
// past four the gain no longer pays for the processors it keeps busy.
constexpr size_t max_width = 4;

// A job's slices are claimed through one word holding the job's number in its high half and
// the next unclaimed index in its low half, so that a helper waking late, after its job has
// ended, can claim nothing of the job that follows. The caller waits for the claimed slices
// only, never for helpers that have not woken up yet: waking a sleeping processor may take
// longer than a small job.
constexpr unsigned index_bits = 32;

struct job_description {
  void (*job)(void *, size_t, size_t);
  void *context;
  size_t count;
  size_t slice;
  uint64_t number;
};

// The pool lives until the process ends and is never destroyed: the helpers wait on its
// condition variable to the end, and destroying a condition variable waits for its waiters.
struct pool_state {
  std::mutex mutex;
  std::condition_variable job_posted;
  job_description current{};      // under mutex
  std::atomic<uint64_t> claim{0};  // job number and next index
  // Indices of the current job finished. The caller sleeps on it with a time limit, so it
  // is waited on and woken through the kernel directly.
  std::atomic<uint32_t> done{0};
  size_t helpers_started = 0;
};

pool_state *pool;

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

void wake_caller(std::atomic<uint32_t> &word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
          nullptr, 0);
}

// Sleeps while `word` holds `value`, for at most `ns` nanoseconds.
void wait_changed(std::atomic<uint32_t> &word, uint32_t value, long ns) {
  struct timespec limit = {0, ns};
  syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAIT_PRIVATE, value, &limit,
          nullptr, 0);
}

// Runs slices of `job` while it is still the current job and has some left, calling `idle`
// (when not null) after each; returns the number of indices it ran.
uint32_t work_on(pool_state &p, job_description const &job, void (*idle)()) {
  uint32_t ran = 0;
  uint64_t word = p.claim.load(std::memory_order_relaxed);
  for (;;) {
    if (word >> index_bits != job.number) return ran;
    size_t begin = word & ((uint64_t{1} << index_bits) - 1);
    if (begin >= job.count) return ran;
    size_t end = begin + job.slice < job.count ? begin + job.slice : job.count;
    if (!p.claim.compare_exchange_weak(word, (job.number << index_bits) | end,
                                       std::memory_order_acquire, std::memory_order_relaxed))
      continue;
    job.job(job.context, begin, end);
    ran += end - begin;
    if (idle) idle();
    word = p.claim.load(std::memory_order_relaxed);
  }
}

void helper_loop(pool_state &p) {
  uint64_t seen = 0;
  for (;;) {
    job_description job;
    {
      std::unique_lock lock(p.mutex);
      p.job_posted.wait(lock, [&] { return p.current.number != seen; });
      job = p.current;
      seen = job.number;
    }
    if (uint32_t ran = work_on(p, job, nullptr)) {
      if (p.done.fetch_add(ran, std::memory_order_acq_rel) + ran == job.count)
        wake_caller(p.done);
    }
  }
}

void *helper_main(void *p) {
  helper_loop(*static_cast<pool_state *>(p));
  return nullptr;
}

// A helper's job is a few system calls on a small frame, so a small stack does; the default
// of several megabytes each could exhaust a tight address-space limit that the listing itself
// fits under.
constexpr size_t helper_stack = 256 * 1024;

void start_helpers(size_t n) {
  if (!pool) pool = new pool_state;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, helper_stack);
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  // When a thread cannot be had, the ones already started carry the work; the caller
  // always can.
  for (pthread_t t; pool->helpers_started < n; pool->helpers_started++)
    if (pthread_create(&t, &attr, helper_main, pool) != 0) break;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  pthread_attr_destroy(&attr);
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

namespace {
// The job started and not yet finished, when parallel_start found helpers to share it.
job_description started;
bool started_shared;
}  // namespace

void parallel_start(size_t count, size_t slice, void (*job)(void *, size_t, size_t),
                    void *context) {
  if (slice == 0) slice = 1;
  started = {job, context, count, slice, 0};
  size_t helpers = parallel_width() - 1;
  if (count == 0 || helpers == 0 || count >> index_bits != 0) {
    started_shared = false;
    return;
  }
  if (helpers > (count - 1) / slice) helpers = (count - 1) / slice;
  if (helpers != 0 && (!pool || pool->helpers_started < helpers)) start_helpers(helpers);
  started_shared = helpers != 0 && pool->helpers_started != 0;
  if (!started_shared) return;
  pool_state &p = *pool;
  {
    std::lock_guard lock(p.mutex);
    uint64_t number = (p.current.number + 1) & ((uint64_t{1} << (64 - index_bits)) - 1);
    if (number == 0) number = 1;  // 0 is the helpers' "nothing seen yet"
    p.current = {job, context, count, slice, number};
    started = p.current;
    p.done.store(0, std::memory_order_relaxed);
    p.claim.store(number << index_bits, std::memory_order_release);
  }
  for (size_t i = 0; i < helpers && i < p.helpers_started; i++) p.job_posted.notify_one();
}

void parallel_finish(void (*idle)()) {
  if (!started_shared) {
    if (started.count != 0) started.job(started.context, 0, started.count);
    started.count = 0;
    return;
  }
  started_shared = false;
  pool_state &p = *pool;
  uint32_t ran = work_on(p, started, idle);
  uint32_t finished = p.done.fetch_add(ran, std::memory_order_acq_rel) + ran;
  while (finished != started.count) {
    if (idle) idle();
    wait_changed(p.done, finished, 5 * 1000 * 1000);
    finished = p.done.load(std::memory_order_acquire);
  }
  started.count = 0;
}

}  // namespace tave
