#include "platform/linux/x11_window_focus.h"

#include <X11/Xatom.h>

#include <chrono>
#include <thread>

#include "platform/linux/x11_util.h"

namespace rec {

bool activateWindow(Display* d, Window w) {
  if (w == None) return false;
  Window root = DefaultRootWindow(d);
  if (windowManagerRunning(d)) {
    Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = active;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager-like tool: honoured without a user time
    event.xclient.data.l[1] = CurrentTime;
    {
      XErrorTrap trap(d);
      XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
      if (trap.failed()) return false;
    }
    // The window manager answers asynchronously: wait a bounded while for the property.
    for (int i = 0; i < 50; ++i) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      bool done = false;
      if (XGetWindowProperty(d, root, active, 0, 1, False, XA_WINDOW, &type, &format, &count,
                             &after, &data) == Success &&
          data && count == 1 && format == 32)
        done = *reinterpret_cast<unsigned long*>(data) == w;
      if (data) XFree(data);
      if (done) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  XErrorTrap trap(d);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable) return false;
  XRaiseWindow(d, w);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  if (trap.failed()) return false;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  return focus == w;
}

}  // namespace rec
