#pragma once
#include <windows.h>

namespace rec {

// Brings the top-level window of `window` to the front (restored when minimised) and
// gives `window` the keyboard focus. True when the top-level window ended up in the
// foreground with the focus where asked.
[[nodiscard]] bool focusWindow(HWND window);

}  // namespace rec
