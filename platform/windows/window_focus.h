#pragma once
#include <windows.h>

namespace rec {

// Brings the top-level window of `window` to the front (restored when minimised) and,
// for a child window, gives it the keyboard focus. True when the top-level window ended
// up in the foreground (with the focus on the child, when one was asked for).
[[nodiscard]] bool focusWindow(HWND window);

}  // namespace rec
