#include "tests/support/scripted_platform.h"

#include "platform/platform_error.h"

namespace rec {

void ScriptedRuntime::initialize() {
  std::lock_guard<std::mutex> guard(mutex_);
  ++count_;
  if (failure_) throw PlatformError(*failure_);
}

void ScriptedRuntime::failInitialize(std::string text) {
  std::lock_guard<std::mutex> guard(mutex_);
  failure_ = std::move(text);
}

int ScriptedRuntime::initializeCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return count_;
}

void ScriptedBrowser::open(const std::string& url) noexcept {
  try {
    std::lock_guard<std::mutex> guard(mutex_);
    urls_.push_back(url);
  } catch (...) {
  }
}

std::vector<std::string> ScriptedBrowser::opened() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return urls_;
}

}  // namespace rec
