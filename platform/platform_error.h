#pragma once
#include <stdexcept>
#include <string>
#include <utility>

namespace rec {

// Every platform operation reports failure by throwing this; its text is what the
// capture's "eeror"/"rr" lines and the 500 replies show.
class PlatformError : public std::runtime_error {
 public:
  explicit PlatformError(const std::string& what) : std::runtime_error(what) {}
};

// The application asked did not answer within the call's time-out: it hangs, and may
// answer again later.
class ApplicationNotAnswering : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

// The connection to the desktop's accessibility service is gone (its bus ended); the
// backend is connecting again. Until it is back, what lies under the pointer is unknown.
// `back()` is the line to show once it is.
class DesktopConnectionLost : public PlatformError {
 public:
  DesktopConnectionLost(const std::string& what, std::string back)
      : PlatformError(what), back_(std::move(back)) {}
  [[nodiscard]] const std::string& back() const { return back_; }

 private:
  std::string back_;
};

}  // namespace rec
