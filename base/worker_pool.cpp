#include "base/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace rec {

WorkerPool::WorkerPool(int threads) {
  const int count = std::clamp(threads, 1, kMaxThreads);
  threads_.reserve(static_cast<std::size_t>(count));
  std::lock_guard lock(mutex_);
  for (int i = 0; i < count; ++i) {
    try {
      threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
      break;  // fewer threads, or none: post() then runs jobs in the caller
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (!threads_.empty()) {
      jobs_.push_back(std::move(job));
      wake_.notify_one();
      return;
    }
  }
  runGuarded(job);
}

void WorkerPool::runGuarded(std::function<void()>& job) noexcept {
  try {
    job();
  } catch (...) {
    // A bare job's failure has no one to go to; futures and completions keep their own.
  }
}

void WorkerPool::serve() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    runGuarded(job);
    job = nullptr;  // the job's captures go here, outside the lock, before the next wait
  }
}

}  // namespace rec
