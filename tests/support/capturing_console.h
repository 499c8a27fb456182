#pragma once
// A console that keeps its lines for the test to read. Thread-safe.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"

namespace rec {

class CapturingConsole : public Console {
 public:
  void line(std::string_view text) override;

  std::vector<std::string> lines() const;
  // The lines that begin with `prefix`, in order.
  std::vector<std::string> linesStartingWith(std::string_view prefix) const;
  std::size_t size() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace rec
