#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace rec {

// A fixed number of threads that take jobs in the order they came. A job's result, or
// what it threw, goes to its future or its completion; nothing a job or a completion
// throws leaves a worker. Destruction runs the jobs already queued, then joins the
// threads in the order they were started. Where no thread could be started, a job runs
// in the caller's own call.
class WorkerPool {
 public:
  // At least one thread and at most kMaxThreads, however many are asked for.
  static constexpr int kMaxThreads = 16;
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The number of threads that did start.
  [[nodiscard]] int threads() const { return static_cast<int>(threads_.size()); }

  template <typename Work>
  auto submit(Work work) -> std::future<std::invoke_result_t<Work&>> {
    using Result = std::invoke_result_t<Work&>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> result = task->get_future();
    post([task] { (*task)(); });
    return result;
  }

  // `done` is called on the worker with the job's ready future (get() gives the result
  // or rethrows what the job threw).
  template <typename Work, typename Done>
  void submit(Work work, Done done) {
    using Result = std::invoke_result_t<Work&>;
    // Shared, so that move-only jobs and completions fit a std::function.
    struct Job {
      std::packaged_task<Result()> task;
      Done done;
    };
    auto job = std::make_shared<Job>(Job{std::packaged_task<Result()>(std::move(work)), std::move(done)});
    post([job] {
      std::future<Result> result = job->task.get_future();
      job->task();
      job->done(std::move(result));
    });
  }

 private:
  void post(std::function<void()> job);
  void serve();
  static void runGuarded(std::function<void()>& job) noexcept;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace rec
