#pragma once
#include "platform/browser.h"

namespace rec {

// Runs `xdg-open URL` without a shell and without waiting for it; its output goes to
// /dev/null and its failure is ignored.
class LinuxBrowser final : public Browser {
 public:
  void open(const std::string& url) noexcept override;
};

}  // namespace rec
