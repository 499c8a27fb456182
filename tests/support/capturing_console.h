#pragma once
// Consoles for tests and benchmarks. Header-only, like the other small doubles.
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"

namespace rec {

// Keeps its lines for the test to read. Thread-safe.
class CapturingConsole : public Console {
 public:
  void line(std::string_view text) override {
    std::lock_guard<std::mutex> guard(mutex_);
    lines_.emplace_back(text);
  }

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_;
  }
  // The lines that begin with `prefix`, in order.
  std::vector<std::string> linesStartingWith(std::string_view prefix) const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::string> found;
    for (const std::string& l : lines_)
      if (std::string_view(l).substr(0, prefix.size()) == prefix) found.push_back(l);
    return found;
  }
  std::size_t size() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_.size();
  }
  void clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Writes its lines where standard output would, at the same cost, but to /dev/null: for
// benchmarks, where the console's cost counts and its lines do not.
class DevNullConsole final : public Console {
 public:
  DevNullConsole() : file_(std::fopen("/dev/null", "w")) {}
  ~DevNullConsole() override {
    if (file_) std::fclose(file_);
  }
  DevNullConsole(const DevNullConsole&) = delete;
  DevNullConsole& operator=(const DevNullConsole&) = delete;

  void line(std::string_view text) override {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!file_) return;
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
  }

 private:
  std::mutex mutex_;
  std::FILE* file_;
};

}  // namespace rec
