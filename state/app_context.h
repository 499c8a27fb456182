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
  // When a wait of that length begun now ends (the fixed wait of /markObject, waited by
  // a timer, not a sleep); tests note the wait and end it at once.
  std::function<std::chrono::steady_clock::time_point(std::chrono::milliseconds)> waitEnd;
};

}  // namespace rec
