#pragma once
#include <stdexcept>
#include <string>

namespace rec {

// Every platform operation reports failure by throwing this; its text is what the
// capture's "eeror"/"rr" lines and the 500 replies show.
class PlatformError : public std::runtime_error {
 public:
  explicit PlatformError(const std::string& what) : std::runtime_error(what) {}
};

// The connection to the desktop's accessibility service is gone (its bus ended); the
// backend is connecting again. Until it is back, what lies under the pointer is unknown.
class DesktopConnectionLost : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

}  // namespace rec
