#pragma once
#include <string>

namespace rec {

class Browser {
 public:
  virtual ~Browser() = default;
  // Sends the default browser to `url`. Never throws; failure is not reported.
  virtual void open(const std::string& url) noexcept = 0;
};

}  // namespace rec
