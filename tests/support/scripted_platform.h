#pragma once
// The two remaining platform services as test doubles.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/browser.h"
#include "platform/desktop_runtime.h"

namespace rec {

class ScriptedRuntime : public DesktopRuntime {
 public:
  void initialize() override;
  // initialize() throws PlatformError(text) from now on.
  void failInitialize(std::string text);
  int initializeCount() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  int count_ = 0;
};

// Records the addresses it was asked to open; opens nothing.
class ScriptedBrowser : public Browser {
 public:
  void open(const std::string& url) noexcept override;
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> urls_;
};

}  // namespace rec
