#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace rec {
namespace {

// Holds workers until the test opens it, so that how many run at once can be counted.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    open_.wait(lock, [this] { return opened_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      opened_ = true;
    }
    open_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  bool opened_ = false;
};

TEST(WorkerPool, FutureCarriesTheResultOrWhatTheJobThrew) {
  WorkerPool pool(2);
  std::future<int> value = pool.submit([] { return 42; });
  std::future<std::string> failed = pool.submit([]() -> std::string { throw std::runtime_error("no pixels"); });
  std::future<void> nothing = pool.submit([] {});
  EXPECT_EQ(value.get(), 42);
  try {
    failed.get();
    ADD_FAILURE() << "the job's exception was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no pixels");
  }
  nothing.get();
}

TEST(WorkerPool, CompletionRunsOnAWorkerWithTheReadyResult) {
  WorkerPool pool(1);
  std::promise<std::string> seen;
  const std::thread::id caller = std::this_thread::get_id();
  pool.submit([] { return std::make_unique<int>(7); },  // a move-only result and completion
              [&seen, caller, keep = std::make_unique<int>(1)](std::future<std::unique_ptr<int>> result) {
                seen.set_value(std::this_thread::get_id() == caller ? "caller" : std::to_string(*result.get()));
              });
  EXPECT_EQ(seen.get_future().get(), "7");

  std::promise<std::string> failure;
  pool.submit([]() -> int { throw std::logic_error("bad entry"); },
              [&failure](std::future<int> result) {
                try {
                  result.get();
                  failure.set_value("no exception");
                } catch (const std::exception& e) {
                  failure.set_value(e.what());
                }
              });
  EXPECT_EQ(failure.get_future().get(), "bad entry");
}

TEST(WorkerPool, AThrowingCompletionLeavesTheWorkerServing) {
  WorkerPool pool(1);
  for (int i = 0; i < 3; ++i)
    pool.submit([] { return 1; }, [](std::future<int>) { throw std::runtime_error("completion failed"); });
  EXPECT_EQ(pool.submit([] { return 2; }).get(), 2);
}

TEST(WorkerPool, NeverRunsMoreJobsAtOnceThanItHasThreads) {
  constexpr int kThreads = 3;
  WorkerPool pool(kThreads);
  ASSERT_EQ(pool.threads(), kThreads);
  Gate gate;
  std::atomic<int> running{0}, most{0}, started{0};
  std::mutex idsMutex;
  std::set<std::thread::id> ids;
  std::vector<std::future<void>> jobs;
  for (int i = 0; i < 4 * kThreads; ++i)
    jobs.push_back(pool.submit([&] {
      const int now = ++running;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      {
        std::lock_guard lock(idsMutex);
        ids.insert(std::this_thread::get_id());
      }
      ++started;
      gate.wait();
      --running;
    }));
  // Every thread busy at the gate while nine jobs wait behind them.
  while (started.load() < kThreads) std::this_thread::yield();
  gate.open();
  for (auto& job : jobs) job.get();
  EXPECT_EQ(most.load(), kThreads);
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads));
}

TEST(WorkerPool, ThreadCountIsBounded) {
  EXPECT_EQ(WorkerPool(0).threads(), 1);
  EXPECT_EQ(WorkerPool(-5).threads(), 1);
  EXPECT_EQ(WorkerPool(1000).threads(), WorkerPool::kMaxThreads);
}

TEST(WorkerPool, OneThreadTakesJobsInTheOrderTheyCame) {
  std::vector<int> order;
  {
    WorkerPool pool(1);
    for (int i = 0; i < 100; ++i) pool.submit([&order, i] { order.push_back(i); }, [](std::future<void>) {});
  }
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(WorkerPool, DestructionRunsTheQueuedJobsThenJoins) {
  std::atomic<int> done{0};
  auto gate = std::make_shared<Gate>();
  std::future<void> first;
  std::thread opener;
  {
    WorkerPool pool(2);
    first = pool.submit([gate] { gate->wait(); });
    for (int i = 0; i < 50; ++i) pool.submit([&done] { ++done; });
    opener = std::thread([gate] { gate->open(); });
  }  // waits for the gated job and every queued one
  opener.join();
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(done.load(), 50);
}

}  // namespace
}  // namespace rec
