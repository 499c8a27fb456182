#pragma once
#include <windows.h>

#include "image/image.h"

namespace rec {

// The screen's pixels inside `rectangle` (screen coordinates), clipped to the virtual
// screen. Throws PlatformError when nothing of it is on the screen or a GDI call fails.
[[nodiscard]] Image captureScreenImage(const RECT& rectangle);
// The virtual screen: every monitor's rectangle together.
[[nodiscard]] RECT virtualScreen();

}  // namespace rec
