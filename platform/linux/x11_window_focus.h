#pragma once
#include <X11/Xlib.h>

namespace rec {

// Brings a top-level window to the front with the keyboard focus; true when it has it.
[[nodiscard]] bool activateWindow(Display* d, Window w);

}  // namespace rec
