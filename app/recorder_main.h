#pragma once
#include <functional>

#include "platform/platform.h"

namespace rec {

// What a program's main() hands in: builds its platform's services and runs `serve` on
// them, returning its status.
using PlatformBuilder = std::function<int(const std::function<int(Platform&)>& serve)>;

// The body of both programs' main(): the recorder on the platform that `build` makes. A
// failure to build it ends with one "recorder: " line on standard error and status 1.
int recorderMain(const PlatformBuilder& build) noexcept;

}  // namespace rec
