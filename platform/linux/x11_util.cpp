#include "platform/linux/x11_util.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <atomic>
#include <mutex>

#include "platform/linux/screen_rect.h"
#include "platform/linux/window_rule.h"
#include "platform/platform_error.h"

namespace rec {
namespace {

// Errors land on the thread whose connection received them: each connection belongs to one.
thread_local int t_trapDepth = 0;
thread_local bool t_trapped = false;

int onXError(Display*, XErrorEvent*) {
  if (t_trapDepth > 0) t_trapped = true;
  // Untrapped errors (a window that vanished mid-request, say) are ignored rather than
  // ending the process as Xlib's default handler would.
  return 0;
}

std::atomic<bool> g_displayLost{false};

// The connection to the X server broke (the server ended). Xlib would end the process
// after this; the exit handler below returns instead, and every later call on that
// connection fails at once, so the service can go on without the desktop.
int onXIOError(Display*) {
  g_displayLost = true;
  return 0;
}

void onXIOExit(Display*, void*) {}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// One item property of `w`; nullopt when unset or of another type.
std::optional<unsigned long> cardinalProperty(Display* d, Window w, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 1, False, type, &actualType, &format, &count, &after,
                         &data) != Success)
    return std::nullopt;
  std::optional<unsigned long> value;
  if (data && actualType == type && format == 32 && count == 1)
    value = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return value;
}

bool hasProperty(Display* d, Window w, Atom property) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, &actualType, &format,
                         &count, &after, &data) != Success)
    return false;
  if (data) XFree(data);
  return actualType != None;
}

std::string windowName(Display* d, Window w) {
  Atom utf8 = atom(d, "UTF8_STRING");
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, atom(d, "_NET_WM_NAME"), 0, 4096, False, utf8, &actualType,
                         &format, &count, &after, &data) == Success &&
      data && actualType == utf8 && format == 8) {
    name.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  if (name.empty()) {
    char* legacy = nullptr;
    if (XFetchName(d, w, &legacy) && legacy) {
      name = legacy;
      XFree(legacy);
    }
  }
  return name;
}

std::vector<Window> children(Display* d, Window w) {
  Window root = None, parent = None;
  Window* kids = nullptr;
  unsigned int count = 0;
  std::vector<Window> out;
  if (XQueryTree(d, w, &root, &parent, &kids, &count) && kids) {
    out.assign(kids, kids + count);
    XFree(kids);
  }
  return out;
}

// The client window inside a root child: itself or its nearest descendant with WM_STATE,
// breadth first (a window manager's frame holds it near the top, beside many small
// decoration windows).
Window clientWindow(Display* d, Window w, Atom wmState) {
  std::vector<Window> level{w};
  for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
    for (Window candidate : level)
      if (hasProperty(d, candidate, wmState)) return candidate;
    std::vector<Window> next;
    for (Window candidate : level)
      for (Window child : children(d, candidate)) next.push_back(child);
    level = std::move(next);
  }
  return None;
}

// The client window under the pointer: down the windows that hold the pointer, which
// reach it in a few steps unless the pointer is on the window manager's decorations.
Window clientWindowUnderPointer(Display* d, Window rootChild, Atom wmState) {
  Window w = rootChild;
  for (int depth = 0; depth < 8 && w != None; ++depth) {
    if (hasProperty(d, w, wmState)) return w;
    Window root = None, child = None;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, w, &root, &child, &rootX, &rootY, &winX, &winY, &mask)) break;
    w = child;
  }
  return clientWindow(d, rootChild, wmState);
}

bool viewable(Display* d, Window w) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable;
}

std::string classOf(Display* d, Window w) {
  XClassHint hint{};
  std::string out;
  if (XGetClassHint(d, w, &hint)) {
    if (hint.res_class) out = hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  return out;
}

}  // namespace

void initX11Once() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXIOError);
  });
}

bool displayLost() noexcept { return g_displayLost; }
void noteDisplayLost() noexcept { g_displayLost = true; }

DisplayPtr openDisplay() {
  initX11Once();
  if (g_displayLost) throw PlatformError(kDisplayGone);
  Display* d = XOpenDisplay(nullptr);
  if (!d) throw PlatformError("cannot open the X display");
  XSetIOErrorExitHandler(d, onXIOExit, nullptr);
  return DisplayPtr(d);
}

XErrorTrap::XErrorTrap(Display* display) : display_(display), saved_(t_trapped) {
  XSync(display_, False);  // earlier errors are not ours
  t_trapped = false;
  ++t_trapDepth;
}

XErrorTrap::~XErrorTrap() {
  XSync(display_, False);
  --t_trapDepth;
  t_trapped = saved_ != 0;
}

bool XErrorTrap::failed() {
  XSync(display_, False);
  return t_trapped;
}

std::optional<TopLevelWindow> describeTopLevel(Display* d, Window w, bool withClass) {
  XErrorTrap trap(d);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, w, &attributes)) return std::nullopt;
  TopLevelWindow out;
  out.window = w;
  Window child = None;
  if (!XTranslateCoordinates(d, w, attributes.root, 0, 0, &out.x, &out.y, &child))
    return std::nullopt;
  out.width = attributes.width;
  out.height = attributes.height;
  out.pid = static_cast<long>(
      cardinalProperty(d, w, atom(d, "_NET_WM_PID"), XA_CARDINAL).value_or(0));
  out.name = windowName(d, w);
  Window owner = None;
  out.popup = attributes.override_redirect || (XGetTransientForHint(d, w, &owner) && owner != None);
  // With the description, inside its trap: read apart it would cost three round trips.
  if (withClass) out.windowClass = classOf(d, w);
  if (trap.failed()) return std::nullopt;
  return out;
}

std::optional<TopLevelWindow> describeRootChild(Display* d, Window rootChild) {
  Window client;
  {
    XErrorTrap trap(d);  // windows may vanish on the way down
    client = clientWindowUnderPointer(d, rootChild, atom(d, "WM_STATE"));
  }
  return describeTopLevel(d, client != None ? client : rootChild, true);
}

Window rootChildUnderPoint(Display* d, int x, int y) {
  XErrorTrap trap(d);
  std::vector<Window> stack = children(d, DefaultRootWindow(d));  // bottom to top
  std::vector<StackedWindow> topFirst;
  int shapeEvent = 0, shapeError = 0;
  const bool shapes = XShapeQueryExtension(d, &shapeEvent, &shapeError);
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    StackedWindow w;
    w.id = *it;
    w.ours = isOwnWindow(*it);
    XWindowAttributes attributes{};
    if (w.ours || !XGetWindowAttributes(d, *it, &attributes)) {
      w.viewable = false;
      topFirst.push_back(std::move(w));
      continue;
    }
    w.viewable = attributes.map_state == IsViewable;
    w.rect = {attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
              attributes.height + 2 * attributes.border_width};
    if (shapes && w.viewable && w.rect.contains(x, y)) {
      int count = 0, ordering = 0;
      if (XRectangle* rects = XShapeGetRectangles(d, *it, ShapeInput, &count, &ordering)) {
        std::vector<ScreenRect> input;
        for (int i = 0; i < count; ++i)
          input.push_back({attributes.x + attributes.border_width + rects[i].x,
                           attributes.y + attributes.border_width + rects[i].y, rects[i].width, rects[i].height});
        XFree(rects);
        w.input = std::move(input);
      } else if (count == 0) {
        w.input = std::vector<ScreenRect>{};
      }
    }
    topFirst.push_back(std::move(w));
  }
  const int at = windowUnderPoint(topFirst, x, y);
  return at < 0 ? None : static_cast<Window>(topFirst[static_cast<std::size_t>(at)].id);
}

std::vector<TopLevelWindow> topLevelWindows(Display* d) {
  Atom wmState = atom(d, "WM_STATE");
  std::vector<Window> stack = children(d, DefaultRootWindow(d));  // bottom to top
  std::vector<TopLevelWindow> out;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (!viewable(d, *it)) continue;
    Window client = clientWindow(d, *it, wmState);
    if (auto described = describeTopLevel(d, client != None ? client : *it))
      out.push_back(std::move(*described));
  }
  return out;
}

std::string windowTitle(Display* d, Window w) {
  XErrorTrap trap(d);
  return windowName(d, w);
}

std::string windowClass(Display* d, Window w) {
  XErrorTrap trap(d);
  return classOf(d, w);
}

bool windowManagerRunning(Display* d) {
  Window root = DefaultRootWindow(d);
  XErrorTrap trap(d);
  auto check = cardinalProperty(d, root, atom(d, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
  if (!check || *check == 0) return false;
  // A stale property outlives its window manager: the check window must exist and agree.
  auto again = cardinalProperty(d, static_cast<Window>(*check),
                                atom(d, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
  return !trap.failed() && again && *again == *check;
}

ScreenRect screenRect(Display* d) {
  int screen = DefaultScreen(d);
  return {0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
}

}  // namespace rec
