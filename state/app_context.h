#pragma once
#include <chrono>
#include <functional>

#include "platform/desktop_automation.h"
#include "platform/text_prompt.h"
#include "base/console.h"
#include "state/recorder_state.h"

namespace rec {

// What handlers and hook callbacks work with; built once by start-up (or a test).
struct AppContext {
  RecorderState& state;
  DesktopAutomation& desktop;
  TextPrompt& prompt;
  Console& console;
  // The fixed wait of /markObject; tests shorten it.
  std::function<void(std::chrono::milliseconds)> sleep;
};

}  // namespace rec
