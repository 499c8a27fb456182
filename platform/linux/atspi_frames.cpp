#include "platform/linux/atspi_frames.h"

#include <vector>

#include "platform/linux/frame_match.h"
#include "platform/linux/screen_rect.h"

namespace rec {

AutomationElement DesktopParts::make(AtspiAccessible* owned, Kind kind, Window topWindow, int depth) const {
  try {
    return std::make_shared<AtspiElement>(runtime.releaseSink(), owned, kind, topWindow, depth);
  } catch (...) {
    g_object_unref(owned);
    throw;
  }
}

AutomationElement DesktopParts::desktop() const {
  AtspiAccessible* root = atspi_get_desktop(0);
  if (!root) throw PlatformError("the accessibility registry does not answer");
  return make(root, Kind::desktop, DefaultRootWindow(runtime.display()), 0);
}

long DesktopParts::pidOfApplication(AtspiAccessible* app) const {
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

FrameUnderPointer DesktopParts::frameUnderPointer(const PointerPlace& place,
                                                  const TopLevelWindow& window) const {
  GRef<AtspiAccessible> root(atspi_get_desktop(0));
  if (!root) throw PlatformError("the accessibility registry does not answer");
  GError* error = nullptr;
  const int apps = atspi_accessible_get_child_count(root.get(), &error);
  throwIf(error, "cannot list the applications");

  std::vector<GRef<AtspiAccessible>> found;
  std::vector<FrameCandidate> candidates;
  for (int i = 0; i < apps; ++i) {
    GRef<AtspiAccessible> app(atspi_accessible_get_child_at_index(root.get(), i, nullptr));
    if (!app) continue;
    // An application that does not answer must not cost the other applications a poll.
    try {
      if (window.pid != 0 && pidOfApplication(app.get()) != window.pid) continue;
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
      if (!rect || !rect->contains(place.x, place.y)) continue;
      candidates.push_back({*rect, take(atspi_accessible_get_name(frame.get(), nullptr))});
      found.push_back(std::move(frame));
    }
  }
  const FrameChoice choice = chooseFrame(
      candidates, place.x, place.y, {window.x, window.y, window.width, window.height}, window.name);
  if (choice.index < 0) return {};  // a window without accessibility (or not yet registered)
  FrameUnderPointer out{std::move(found[static_cast<std::size_t>(choice.index)]), choice.ownsWindow};

  // The frame owns the X window only when the geometry says so (see chooseFrame).
  AtspiObject* frameObject = ATSPI_OBJECT(out.frame.get());
  if (out.ownsWindow && frameObject->app && frameObject->app->bus_name && frameObject->path) {
    if (frames.byObject.size() > 256) frames.byObject.clear();
    frames.byObject[std::string(frameObject->app->bus_name) + frameObject->path] = window.window;
  }
  return out;
}

Window DesktopParts::findTopWindow(const AtspiElement& e) const {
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

Window DesktopParts::topWindowOf(const AtspiElement& e) const {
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

bool DesktopParts::isTopLevel(AtspiAccessible* a) const {
  GError* error = nullptr;
  GRef<AtspiAccessible> parent(atspi_accessible_get_parent(a, &error));
  throwIf(error, "cannot read the parent");
  if (!parent) return true;
  AtspiRole role = roleOf(parent.get());
  return role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_DESKTOP_FRAME;
}

}  // namespace rec
