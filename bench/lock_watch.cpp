#include "bench/lock_watch.h"

#include <dlfcn.h>
#include <time.h>

#include <cstdlib>

namespace rec::bench {

LockWatch& lockWatch() {
  static LockWatch watch;
  return watch;
}

namespace {

std::int64_t nowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

using LockCall = int (*)(pthread_mutex_t*);

// The C library's own functions (its internal locking does not come back through these).
LockCall real(const char* name) {
  auto* f = reinterpret_cast<LockCall>(dlsym(RTLD_NEXT, name));
  if (f == nullptr) std::abort();
  return f;
}

}  // namespace
}  // namespace rec::bench

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  static const auto lock = rec::bench::real("pthread_mutex_lock");
  const int rc = lock(mutex);
  auto& w = rec::bench::lockWatch();
  if (rc == 0 && mutex == w.watched.load(std::memory_order_relaxed)) w.lockedAtNs = rec::bench::nowNs();
  return rc;
}

extern "C" int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  auto& w = rec::bench::lockWatch();
  if (mutex == w.watched.load(std::memory_order_relaxed) &&
      !(w.quietSet.load(std::memory_order_relaxed) && pthread_equal(w.quiet.load(), pthread_self()))) {
    const std::int64_t held = rec::bench::nowNs() - w.lockedAtNs;
    w.recentNs[w.holdings.fetch_add(1, std::memory_order_relaxed) % rec::bench::LockWatch::kRecent] = held;
    if (held > w.longestNs.load(std::memory_order_relaxed)) w.longestNs.store(held, std::memory_order_relaxed);
  }
  static const auto unlock = rec::bench::real("pthread_mutex_unlock");
  return unlock(mutex);
}
