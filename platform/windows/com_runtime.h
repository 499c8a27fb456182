#pragma once
#include "platform/desktop_runtime.h"
#include "platform/windows/uia_desktop.h"

namespace rec {

// COM's single-threaded apartment on the calling (main) thread, then the one UI
// Automation client. COM stays initialised until the process ends.
class ComRuntime : public DesktopRuntime {
 public:
  explicit ComRuntime(UiaDesktop& desktop) : desktop_(desktop) {}
  void initialize() override;

 private:
  UiaDesktop& desktop_;
};

}  // namespace rec
