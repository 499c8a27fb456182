#pragma once
// The bar windows that the outline and the live frame are drawn with.
#include <X11/Xlib.h>

#include "platform/linux/screen_rect.h"

namespace rec {

// A window of a frame's bars: override-redirect, of one colour, with an empty input shape
// (the pointer and its clicks go to the windows below), noted as our own (forgetOwnWindow
// it when it goes); not mapped yet.
[[nodiscard]] Window makeBarWindow(Display* d, const ScreenRect& at, unsigned long pixel);

}  // namespace rec
