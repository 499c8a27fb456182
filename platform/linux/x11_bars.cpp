#include "platform/linux/x11_bars.h"

#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "platform/linux/window_rule.h"

namespace rec {

Window makeBarWindow(Display* d, const ScreenRect& at, unsigned long pixel) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = pixel;
  attributes.border_pixel = pixel;
  const int screen = DefaultScreen(d);
  const Window w = XCreateWindow(d, RootWindow(d, screen), at.x, at.y, static_cast<unsigned>(at.width),
                                 static_cast<unsigned>(at.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel | CWBorderPixel, &attributes);
  int shapeEvent = 0, shapeError = 0;
  if (XShapeQueryExtension(d, &shapeEvent, &shapeError))
    XShapeCombineRectangles(d, w, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  noteOwnWindow(w);
  return w;
}

}  // namespace rec
