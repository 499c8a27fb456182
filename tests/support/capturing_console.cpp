#include "tests/support/capturing_console.h"

namespace rec {

void CapturingConsole::line(std::string_view text) {
  std::lock_guard<std::mutex> guard(mutex_);
  lines_.emplace_back(text);
}

std::vector<std::string> CapturingConsole::lines() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return lines_;
}

std::vector<std::string> CapturingConsole::linesStartingWith(std::string_view prefix) const {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<std::string> found;
  for (const std::string& l : lines_) {
    if (std::string_view(l).substr(0, prefix.size()) == prefix) found.push_back(l);
  }
  return found;
}

std::size_t CapturingConsole::size() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return lines_.size();
}

void CapturingConsole::clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  lines_.clear();
}

}  // namespace rec
