#pragma once

namespace rec {

// Per-monitor DPI awareness (v2, else the older system-wide awareness), so that hook
// coordinates, element rectangles and screen pixels share one coordinate space.
// Call first in the program, before any window exists.
void enablePerMonitorDpiAwareness() noexcept;

}  // namespace rec
