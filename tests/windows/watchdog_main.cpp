// The test program's main: GoogleTest with a watchdog that ends the run when one test
// hangs, so that a stuck dialog or hook under Wine fails fast and says where.
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr auto testTimeLimit = std::chrono::seconds(30);

class Watchdog : public ::testing::EmptyTestEventListener {
 public:
  Watchdog() : thread_([this] { watch(); }) {}
  ~Watchdog() override {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void OnTestStart(const ::testing::TestInfo& test) override {
    std::lock_guard lock(mutex_);
    current_ = std::string(test.test_suite_name()) + "." + test.name();
    ++generation_;
    changed_.notify_all();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard lock(mutex_);
    current_.clear();
    ++generation_;
    changed_.notify_all();
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      const unsigned long long seen = generation_;
      const bool running = !current_.empty();
      if (changed_.wait_for(lock, testTimeLimit, [&] { return done_ || generation_ != seen; })) continue;
      if (running) {
        std::fprintf(stderr, "\nwatchdog: %s did not finish within %lld s\n", current_.c_str(),
                     static_cast<long long>(testTimeLimit.count()));
        std::fflush(stderr);
        ExitProcess(3);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string current_;
  unsigned long long generation_ = 0;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
  auto* watchdog = new Watchdog;
  listeners.Append(watchdog);
  const int result = RUN_ALL_TESTS();
  delete listeners.Release(watchdog);
  return result;
}
