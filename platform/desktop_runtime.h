#pragma once

namespace rec {

// What the desktop needs on the main thread before the first automation call
// (COM on Windows, the accessibility bus connection on Linux). Throws PlatformError.
class DesktopRuntime {
 public:
  virtual ~DesktopRuntime() = default;
  virtual void initialize() = 0;
};

}  // namespace rec
