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

}  // namespace rec
