#pragma once
#include "platform/browser.h"

namespace rec {

// ShellExecuteW "open" on the URL: the user's default browser. Failure is ignored.
class WindowsBrowser final : public Browser {
 public:
  void open(const std::string& url) noexcept override;
};

}  // namespace rec
