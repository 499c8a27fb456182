#include "platform/linux/atspi_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "image/image.h"
#include "platform/linux/atspi_roles.h"
#include "platform/linux/frame_match.h"
#include "platform/linux/screen_rect.h"
#include "platform/linux/x11_outline.h"

namespace rec {
namespace {

enum class Kind { desktop, topLevel, inner };

// A chain longer than this comes from a broken tree (a cycle), not from a real window.
constexpr int kMaxDepth = 256;
constexpr int kBusTimeoutMs = 1000;

class AtspiElement final : public ElementHandle {
 public:
  AtspiElement(std::shared_ptr<ReleaseSink> sink, AtspiAccessible* owned, Kind kind,
               Window topWindow, int depth)
      : accessible(owned), kind(kind), topWindow(topWindow), depth(depth), sink_(std::move(sink)) {
    AtspiObject* object = ATSPI_OBJECT(owned);
    if (object->app && object->app->bus_name) busName = object->app->bus_name;
    if (object->path) path = object->path;
  }
  ~AtspiElement() override { sink_->release(accessible); }
  AtspiElement(const AtspiElement&) = delete;
  AtspiElement& operator=(const AtspiElement&) = delete;

  AtspiAccessible* const accessible;
  const Kind kind;
  // For a top-level element its own X window, else the nearest X window known to hold
  // the element; None until known.
  mutable Window topWindow;
  // Steps from the element under the pointer, to bound a walk up a broken tree.
  const int depth;
  std::string busName;
  std::string path;

 private:
  std::shared_ptr<ReleaseSink> sink_;
};

struct GObjectUnref {
  void operator()(void* p) const noexcept {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

const AtspiElement& element(const AutomationElement& e) {
  auto* ours = dynamic_cast<const AtspiElement*>(e.get());
  if (!ours) throw PlatformError("not an element of this desktop");
  return *ours;
}

void throwIf(GError* error, const char* what) {
  if (!error) return;
  std::string text = std::string(what) + ": " + (error->message ? error->message : "unknown error");
  g_error_free(error);
  throw PlatformError(text);
}

std::string take(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

bool sameObject(AtspiAccessible* a, AtspiAccessible* b) {
  if (a == b) return true;
  AtspiObject* x = ATSPI_OBJECT(a);
  AtspiObject* y = ATSPI_OBJECT(b);
  return x->app && y->app && x->path && y->path && x->app->bus_name && y->app->bus_name &&
         std::string_view(x->path) == y->path && std::string_view(x->app->bus_name) == y->app->bus_name;
}

AtspiRole roleOf(AtspiAccessible* a) {
  GError* error = nullptr;
  AtspiRole role = atspi_accessible_get_role(a, &error);
  throwIf(error, "cannot read the role");
  return role;
}

bool hasState(AtspiAccessible* a, AtspiStateType state) {
  GRef<AtspiStateSet> states(atspi_accessible_get_state_set(a));
  return states && atspi_state_set_contains(states.get(), state);
}

// Screen extents; nullopt for an object without the component interface.
std::optional<ScreenRect> extentsOf(AtspiAccessible* a) {
  GRef<AtspiComponent> component(atspi_accessible_get_component_iface(a));
  if (!component) return std::nullopt;
  GError* error = nullptr;
  AtspiRect* rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
  throwIf(error, "cannot read the rectangle");
  if (!rect) return std::nullopt;
  ScreenRect out{rect->x, rect->y, rect->width, rect->height};
  g_free(rect);
  return out;
}

long processIdOf(AtspiAccessible* a) {
  GError* error = nullptr;
  guint pid = atspi_accessible_get_process_id(a, &error);
  throwIf(error, "cannot read the process id");
  return static_cast<long>(pid);
}

bool busNameOwned(DBusConnection* bus, const std::string& name) {
  DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "NameHasOwner");
  if (!call) return false;
  const char* arg = name.c_str();
  dbus_message_append_args(call, DBUS_TYPE_STRING, &arg, DBUS_TYPE_INVALID);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kBusTimeoutMs, &error);
  dbus_message_unref(call);
  dbus_bool_t owned = FALSE;
  if (reply) {
    if (!dbus_message_get_args(reply, &error, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID))
      owned = FALSE;
    dbus_message_unref(reply);
  }
  dbus_error_free(&error);
  return owned;
}

enum class Answer { yes, gone };

// A live property read of the object itself, past libatspi's cache.
Answer objectAnswers(DBusConnection* bus, const AtspiElement& e) {
  DBusMessage* call = dbus_message_new_method_call(e.busName.c_str(), e.path.c_str(),
                                                   "org.freedesktop.DBus.Properties", "Get");
  if (!call) return Answer::gone;
  const char* interface = "org.a11y.atspi.Accessible";
  const char* property = "ChildCount";
  dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                           DBUS_TYPE_INVALID);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kBusTimeoutMs, &error);
  dbus_message_unref(call);
  dbus_error_free(&error);
  if (!reply) return Answer::gone;
  dbus_message_unref(reply);
  return Answer::yes;
}

Image rootImage(Display* d, const ScreenRect& r) {
  XErrorTrap trap(d);
  XImage* shot = XGetImage(d, DefaultRootWindow(d), r.x, r.y, static_cast<unsigned>(r.width),
                           static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
  if (!shot || trap.failed()) {
    if (shot) XDestroyImage(shot);
    throw PlatformError("cannot read the screen");
  }
  Image image;
  image.width = r.width;
  image.height = r.height;
  image.rgba.resize(static_cast<std::size_t>(r.width) * r.height * 4);
  auto channel = [](unsigned long pixel, unsigned long mask) -> std::uint8_t {
    if (!mask) return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long max = mask >> shift;
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
  };
  const bool direct = shot->bits_per_pixel == 32 && shot->red_mask == 0xff0000 &&
                      shot->green_mask == 0xff00 && shot->blue_mask == 0xff &&
                      shot->byte_order == LSBFirst;
  std::uint8_t* out = image.rgba.data();
  for (int y = 0; y < r.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint8_t*>(shot->data) +
                      static_cast<std::size_t>(y) * shot->bytes_per_line;
    for (int x = 0; x < r.width; ++x, out += 4) {
      if (direct) {
        out[0] = row[x * 4 + 2];
        out[1] = row[x * 4 + 1];
        out[2] = row[x * 4 + 0];
      } else {
        unsigned long pixel = XGetPixel(shot, x, y);
        out[0] = channel(pixel, shot->red_mask);
        out[1] = channel(pixel, shot->green_mask);
        out[2] = channel(pixel, shot->blue_mask);
      }
      out[3] = 255;
    }
  }
  XDestroyImage(shot);
  return image;
}

// Brings a top-level window to the front with the keyboard focus; true when it has it.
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

}  // namespace

// Frames chosen by elementUnderPointer, with the X window each was matched to, so that the
// frame reached again by the chain walk knows its window without another search.
struct FrameWindows {
  std::map<std::string, Window> byObject;
  std::map<std::string, long> pidByBusName;
};

namespace {

struct DesktopParts {
  LinuxRuntime& runtime;
  FrameWindows& frames;

  AutomationElement make(AtspiAccessible* owned, Kind kind, Window topWindow, int depth) const {
    try {
      return std::make_shared<AtspiElement>(runtime.releaseSink(), owned, kind, topWindow, depth);
    } catch (...) {
      g_object_unref(owned);
      throw;
    }
  }

  AutomationElement desktop() const {
    AtspiAccessible* root = atspi_get_desktop(0);
    if (!root) throw PlatformError("the accessibility registry does not answer");
    return make(root, Kind::desktop, DefaultRootWindow(runtime.display()), 0);
  }

  long pidOfApplication(AtspiAccessible* app) const {
    const char* bus = ATSPI_OBJECT(app)->app ? ATSPI_OBJECT(app)->app->bus_name : nullptr;
    if (bus) {
      auto it = frames.pidByBusName.find(bus);
      if (it != frames.pidByBusName.end()) return it->second;
    }
    long pid = processIdOf(app);
    // Unique bus names are never reused, so the answer stays true.
    if (bus) {
      if (frames.pidByBusName.size() > 512) frames.pidByBusName.clear();
      frames.pidByBusName[bus] = pid;
    }
    return pid;
  }

  // The X window of a top-level element reached other than through the pointer.
  Window findTopWindow(const AtspiElement& e) const {
    if (e.topWindow != None) return e.topWindow;
    auto known = frames.byObject.find(e.busName + e.path);
    if (known != frames.byObject.end()) return e.topWindow = known->second;
    Display* d = runtime.display();
    long pid = processIdOf(e.accessible);
    auto rect = extentsOf(e.accessible);
    std::string frameName = take(atspi_accessible_get_name(e.accessible, nullptr));
    int best = -1;
    Window found = None;
    for (const TopLevelWindow& w : topLevelWindows(d)) {
      if (w.pid != 0 && w.pid != pid) continue;
      // The frame's own window lies within its extents and best bears its name.
      int score = w.pid == pid ? 2 : 0;
      if (rect) {
        const ScreenRect geometry{w.x, w.y, w.width, w.height};
        const FrameChoice fit = chooseFrame({{*rect, frameName}}, geometry.x, geometry.y, geometry, w.name);
        if (!fit.ownsWindow) continue;
        score += *rect == geometry ? 2 : 1;
      }
      if (w.name == frameName) score += 1;
      if (score > best) {
        best = score;
        found = w.window;
      }
    }
    return e.topWindow = found;
  }

  Window topWindowOf(const AtspiElement& e) const {
    if (e.kind == Kind::desktop) return DefaultRootWindow(runtime.display());
    if (e.topWindow != None) return e.topWindow;
    if (e.kind == Kind::topLevel) return findTopWindow(e);
    // Below a top-level element reached by the chain walk: climb to it.
    GError* error = nullptr;
    GRef<AtspiAccessible> current(static_cast<AtspiAccessible*>(g_object_ref(e.accessible)));
    for (int i = 0; i < kMaxDepth; ++i) {
      GRef<AtspiAccessible> parent(atspi_accessible_get_parent(current.get(), &error));
      throwIf(error, "cannot read the parent");
      if (!parent) break;
      AtspiRole role = roleOf(parent.get());
      if (role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_DESKTOP_FRAME) {
        AtspiElement frame(runtime.releaseSink(), current.release(), Kind::topLevel, None, 0);
        return e.topWindow = findTopWindow(frame);
      }
      current = std::move(parent);
    }
    return None;
  }

  // Is `a` (not the desktop) a top-level element: a child of an application object?
  bool isTopLevel(AtspiAccessible* a) const {
    GError* error = nullptr;
    GRef<AtspiAccessible> parent(atspi_accessible_get_parent(a, &error));
    throwIf(error, "cannot read the parent");
    if (!parent) return true;
    AtspiRole role = roleOf(parent.get());
    return role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_DESKTOP_FRAME;
  }
};

}  // namespace

AtspiDesktop::AtspiDesktop(LinuxRuntime& runtime)
    : runtime_(runtime), outline_(std::make_unique<OutlineDrawer>()), frames_(std::make_unique<FrameWindows>()) {}

AtspiDesktop::~AtspiDesktop() = default;

AutomationElement AtspiDesktop::elementUnderPointer() {
  runtime_.pump();
  DesktopParts parts{runtime_, *frames_};
  Display* d = runtime_.display();
  auto place = queryPointer(d);
  if (!place) return nullptr;
  if (!place->window) return parts.desktop();
  const TopLevelWindow& window = *place->window;

  GRef<AtspiAccessible> root(atspi_get_desktop(0));
  if (!root) throw PlatformError("the accessibility registry does not answer");
  GError* error = nullptr;
  const int apps = atspi_accessible_get_child_count(root.get(), &error);
  throwIf(error, "cannot list the applications");

  std::vector<GRef<AtspiAccessible>> frames;
  std::vector<FrameCandidate> candidates;
  for (int i = 0; i < apps; ++i) {
    GRef<AtspiAccessible> app(atspi_accessible_get_child_at_index(root.get(), i, nullptr));
    if (!app) continue;
    // An application that does not answer must not cost the other applications a poll.
    try {
      if (window.pid != 0 && parts.pidOfApplication(app.get()) != window.pid) continue;
    } catch (const PlatformError&) {
      continue;
    }
    const int count = atspi_accessible_get_child_count(app.get(), nullptr);
    for (int j = 0; j < count; ++j) {
      GRef<AtspiAccessible> frame(atspi_accessible_get_child_at_index(app.get(), j, nullptr));
      if (!frame || !hasState(frame.get(), ATSPI_STATE_SHOWING)) continue;
      std::optional<ScreenRect> rect;
      try {
        rect = extentsOf(frame.get());
      } catch (const PlatformError&) {
        continue;
      }
      if (!rect || !rect->contains(place->x, place->y)) continue;
      candidates.push_back({*rect, take(atspi_accessible_get_name(frame.get(), nullptr))});
      frames.push_back(std::move(frame));
    }
  }
  const FrameChoice choice = chooseFrame(
      candidates, place->x, place->y, {window.x, window.y, window.width, window.height}, window.name);
  if (choice.index < 0) return nullptr;  // a window without accessibility (or not yet registered)
  GRef<AtspiAccessible> best = std::move(frames[static_cast<std::size_t>(choice.index)]);

  // The frame owns the X window only when the geometry says so (see chooseFrame).
  const bool ownsWindow = choice.ownsWindow;
  AtspiObject* frameObject = ATSPI_OBJECT(best.get());
  if (ownsWindow && frameObject->app && frameObject->app->bus_name && frameObject->path) {
    if (frames_->byObject.size() > 256) frames_->byObject.clear();
    frames_->byObject[std::string(frameObject->app->bus_name) + frameObject->path] = window.window;
  }

  // atspi_component_get_accessible_at_point gives the direct child only: descend.
  GRef<AtspiAccessible> current = std::move(best);
  int steps = 0;
  for (; steps < kMaxDepth; ++steps) {
    GRef<AtspiComponent> component(atspi_accessible_get_component_iface(current.get()));
    if (!component) break;
    GError* pointError = nullptr;
    GRef<AtspiAccessible> child(atspi_component_get_accessible_at_point(
        component.get(), place->x, place->y, ATSPI_COORD_TYPE_SCREEN, &pointError));
    if (pointError) {
      g_error_free(pointError);
      break;
    }
    if (!child || sameObject(child.get(), current.get())) break;
    current = std::move(child);
  }
  if (steps == 0)
    return parts.make(current.release(), Kind::topLevel, ownsWindow ? window.window : None, 0);
  return parts.make(current.release(), Kind::inner, window.window, 0);
}

bool AtspiDesktop::isSameElement(const AutomationElement& a, const AutomationElement& b) {
  const AtspiElement& x = element(a);
  const AtspiElement& y = element(b);
  return x.busName == y.busName && x.path == y.path;
}

AutomationElement AtspiDesktop::parentElement(const AutomationElement& e) {
  runtime_.pump();
  DesktopParts parts{runtime_, *frames_};
  const AtspiElement& child = element(e);
  if (child.kind == Kind::desktop) return nullptr;
  // The application object between the desktop and its frames is no element of a chain.
  if (child.kind == Kind::topLevel) return parts.desktop();
  if (child.depth + 1 >= kMaxDepth) throw PlatformError("the element tree is too deep");
  GError* error = nullptr;
  GRef<AtspiAccessible> parent(atspi_accessible_get_parent(child.accessible, &error));
  throwIf(error, "cannot read the parent");
  if (!parent) throw PlatformError("the element has no parent");
  AtspiRole role = roleOf(parent.get());
  if (role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_DESKTOP_FRAME) return parts.desktop();
  if (parts.isTopLevel(parent.get()))
    return parts.make(parent.release(), Kind::topLevel, None, child.depth + 1);
  return parts.make(parent.release(), Kind::inner, child.topWindow, child.depth + 1);
}

std::string AtspiDesktop::name(const AutomationElement& e) {
  const AtspiElement& x = element(e);
  GError* error = nullptr;
  std::string out = take(atspi_accessible_get_name(x.accessible, &error));
  throwIf(error, "cannot read the name");
  return out;
}

std::string AtspiDesktop::className(const AutomationElement& e) {
  const AtspiElement& x = element(e);
  if (x.kind == Kind::desktop) return "";
  DesktopParts parts{runtime_, *frames_};
  if (x.kind == Kind::topLevel) {
    Window w = parts.topWindowOf(x);
    if (w != None) {
      std::string cls = windowClass(runtime_.display(), w);
      if (!cls.empty()) return cls;
    }
  }
  // No toolkit exposes its widget class: the toolkit and the role stand for it.
  GError* error = nullptr;
  std::string toolkit = take(atspi_accessible_get_toolkit_name(x.accessible, &error));
  throwIf(error, "cannot read the toolkit");
  std::string role = take(atspi_accessible_get_role_name(x.accessible, &error));
  throwIf(error, "cannot read the role");
  return toolkit.empty() ? role : toolkit + "." + role;
}

std::string AtspiDesktop::automationId(const AutomationElement& e) {
  const AtspiElement& x = element(e);
  GError* error = nullptr;
  std::string out = take(atspi_accessible_get_accessible_id(x.accessible, &error));
  throwIf(error, "cannot read the accessible id");
  return out;
}

std::string AtspiDesktop::controlTypeName(const AutomationElement& e) {
  const AtspiElement& x = element(e);
  if (x.kind == Kind::desktop) return "Pane";
  AtspiRole role = roleOf(x.accessible);
  GError* error = nullptr;
  std::string roleName = take(atspi_accessible_get_role_name(x.accessible, &error));
  throwIf(error, "cannot read the role");
  return controlTypeForRole(role, roleName);
}

std::int64_t AtspiDesktop::searchDepth(const AutomationElement& e) {
  element(e);
  return 1;
}

std::int64_t AtspiDesktop::nativeWindowHandle(const AutomationElement& e) {
  const AtspiElement& x = element(e);
  if (x.kind == Kind::inner) return 0;
  DesktopParts parts{runtime_, *frames_};
  return static_cast<std::int64_t>(parts.topWindowOf(x));
}

std::string AtspiDesktop::boundingRectangle(const AutomationElement& e) {
  const AtspiElement& x = element(e);
  if (x.kind == Kind::desktop) return rectangleText(screenRect(runtime_.display()));
  auto rect = extentsOf(x.accessible);
  if (!rect || !hasPlace(*rect)) throw PlatformError("the element has no rectangle");
  return rectangleText(*rect);
}

std::string AtspiDesktop::elementHandle(const AutomationElement& e, std::int64_t) {
  const AtspiElement& x = element(e);
  DesktopParts parts{runtime_, *frames_};
  Window w = parts.topWindowOf(x);
  if (w == None) throw PlatformError("the element has no window");
  return std::to_string(static_cast<unsigned long>(w));
}

std::string AtspiDesktop::elementDescription(const AutomationElement& e) {
  auto part = [&](auto read) -> std::string {
    try {
      return read();
    } catch (const std::exception&) {
      return "?";
    }
  };
  std::string out = part([&] { return controlTypeName(e); });
  out += " class=\"" + part([&] { return className(e); }) + "\"";
  out += " id=\"" + part([&] { return automationId(e); }) + "\"";
  out += " rect=" + part([&] { return boundingRectangle(e); });
  out += " name=\"" + part([&] { return name(e); }) + "\"";
  out += " handle=" + part([&] { return elementHandle(e, 0); });
  return out;
}

void AtspiDesktop::captureElementImage(const AutomationElement& e, const std::string& path) {
  const AtspiElement& x = element(e);
  Display* d = runtime_.display();
  ScreenRect rect = screenRect(d);
  if (x.kind != Kind::desktop) {
    auto extents = extentsOf(x.accessible);
    if (!extents || !hasPlace(*extents)) throw PlatformError("the element has no rectangle");
    rect = intersect(*extents, screenRect(d));
  }
  if (rect.empty()) throw PlatformError("the element is not on the screen");
  Image image = rootImage(d, rect);
  try {
    writePngFile(path, image);
  } catch (const std::exception& error) {
    throw PlatformError(error.what());
  }
}

bool AtspiDesktop::focusElement(const AutomationElement& e) {
  runtime_.pump();
  const AtspiElement& x = element(e);
  if (x.kind == Kind::desktop) return false;
  if (x.kind == Kind::topLevel) {
    DesktopParts parts{runtime_, *frames_};
    return activateWindow(runtime_.display(), parts.topWindowOf(x));
  }
  GRef<AtspiComponent> component(atspi_accessible_get_component_iface(x.accessible));
  if (!component) return false;
  GError* error = nullptr;
  gboolean done = atspi_component_grab_focus(component.get(), &error);
  throwIf(error, "cannot focus the element");
  return done;
}

void AtspiDesktop::drawOutline(const AutomationElement& e) {
  const AtspiElement& x = element(e);
  ScreenRect rect = screenRect(runtime_.display());
  if (x.kind != Kind::desktop) {
    auto extents = extentsOf(x.accessible);
    if (!extents || !hasPlace(*extents)) throw PlatformError("the element has no rectangle");
    rect = *extents;
  }
  outline_->show(rect);
}

bool AtspiDesktop::elementExists(const AutomationElement& e) {
  runtime_.pump();
  const AtspiElement& x = element(e);
  DBusConnection* bus = atspi_get_a11y_bus();
  if (!bus || x.busName.empty() || x.path.empty()) return false;
  if (!busNameOwned(bus, x.busName)) return false;
  // A hung application (no reply in time) counts as gone, as a defunct object does.
  return objectAnswers(bus, x) == Answer::yes && !hasState(x.accessible, ATSPI_STATE_DEFUNCT);
}

std::string AtspiDesktop::getExecutable(const AutomationElement& e) {
  const AtspiElement& x = element(e);
  long pid = processIdOf(x.accessible);
  if (pid <= 0) throw PlatformError("the element has no process");
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string target(4096, '\0');
  ssize_t n = readlink(link.c_str(), target.data(), target.size());
  if (n < 0) throw PlatformError("cannot read the executable of process " + std::to_string(pid));
  target.resize(static_cast<std::size_t>(n));
  return target;
}

}  // namespace rec
