#pragma once
// Small Xlib helpers shared by the desktop, the hooks and the outline. Every X connection
// of the program is used by one thread only.
#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rec {

struct ScreenRect;

// Replaces Xlib's default error handlers (which end the process) once per process, and
// calls XInitThreads before any connection exists.
void initX11Once();

// Whether a connection to the X server broke: the server is gone, and with it the
// desktop. Every connection is to the same server, so one lost means all.
[[nodiscard]] bool displayLost() noexcept;
// For a connection found closed without an Xlib call noticing (a hang-up on its socket).
void noteDisplayLost() noexcept;
inline constexpr const char* kDisplayGone = "the X display is gone";

struct DisplayCloser {
  void operator()(Display* d) const noexcept { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens the default display; throws PlatformError when there is none. Losing it later
// never ends the process (see displayLost).
[[nodiscard]] DisplayPtr openDisplay();

// Collects the X errors that requests on `display` cause while it lives (this thread only).
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  // Syncs with the server, so that every error of the requests so far has arrived.
  [[nodiscard]] bool failed();

 private:
  Display* display_;
  int saved_;
};

// What the X server knows of one top-level window.
struct TopLevelWindow {
  Window window = None;
  long pid = 0;  // _NET_WM_PID, 0 when unset
  std::string name;
  // WM_CLASS's class part; read only for the window under the pointer (describeRootChild),
  // unset elsewhere.
  std::optional<std::string> windowClass;
  int x = 0, y = 0, width = 0, height = 0;  // root coordinates
  // Override-redirect (a menu, a combo list, a tooltip) or transient for another window.
  bool popup = false;
};

struct PointerPlace {
  int x = 0, y = 0;  // root coordinates
  // The top-level client window under the pointer (the descendant with WM_STATE of the
  // root child there, or the root child itself when no window manager runs); nullopt
  // over the bare root window.
  std::optional<TopLevelWindow> window;
};

[[nodiscard]] std::optional<TopLevelWindow> describeTopLevel(Display* display, Window w, bool withClass = false);
// The top-level client window of a root child that holds the pointer, as queryPointer
// describes it.
[[nodiscard]] std::optional<TopLevelWindow> describeRootChild(Display* display, Window rootChild);
// The root child that holds the point by windowUnderPoint (input shapes, our own windows
// passed over); None over the bare root.
[[nodiscard]] Window rootChildUnderPoint(Display* display, int x, int y);
// Every mapped top-level client window, topmost first.
[[nodiscard]] std::vector<TopLevelWindow> topLevelWindows(Display* display);

// _NET_WM_NAME, else WM_NAME ("" when neither is set).
[[nodiscard]] std::string windowTitle(Display* display, Window w);
// The class part of WM_CLASS ("" when unset).
[[nodiscard]] std::string windowClass(Display* display, Window w);
[[nodiscard]] bool windowManagerRunning(Display* display);
[[nodiscard]] ScreenRect screenRect(Display* display);

}  // namespace rec
