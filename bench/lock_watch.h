#pragma once
// Measures how long each holding of one watched mutex lasts, by standing in for the
// pthread lock calls of this program (std::mutex goes through them) and passing them on
// to the C library. Only holdings of the watched mutex are timed.
#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace rec::bench {

struct LockWatch {
  std::atomic<pthread_mutex_t*> watched{nullptr};
  // Holdings by threads other than `quiet`, which the benchmark uses for its own probe.
  std::atomic<pthread_t> quiet{};
  std::atomic<bool> quietSet{false};
  std::int64_t lockedAtNs = 0;  // written and read by the holder only
  std::atomic<std::int64_t> longestNs{0};
  std::atomic<std::uint64_t> holdings{0};
  // The last holdings counted, in nanoseconds, for a closer look.
  static constexpr std::size_t kRecent = 64;
  std::int64_t recentNs[kRecent] = {};

  void reset() {
    longestNs = 0;
    holdings = 0;
  }
};

LockWatch& lockWatch();

}  // namespace rec::bench
