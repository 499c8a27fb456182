#include "platform/linux/atspi_frames.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/linux/frame_match.h"
#include "platform/linux/screen_rect.h"
#include "platform/linux/walk_trace.h"

namespace rec {
namespace {

// Where a frame of unknown extents (the Java bridge gives -1 for each) shows: the union of
// its first children's extents.
std::optional<ScreenRect> childrenExtents(AtspiAccessible* frame) {
  constexpr int kLooked = 8;
  const int count = std::min(atspi_accessible_get_child_count(frame, TracedError("the child count").out()), kLooked);
  std::optional<ScreenRect> out;
  for (int i = 0; i < count; ++i) {
    GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(frame, i, TracedError("a child").out()));
    if (!child) continue;
    std::optional<ScreenRect> rect;
    try {
      rect = extentsOf(child.get());
    } catch (const PlatformError&) {
      continue;
    }
    if (!rect || !hasPlace(*rect) || rect->empty()) continue;
    if (!out) {
      out = rect;
      continue;
    }
    const int left = std::min(out->x, rect->x), top = std::min(out->y, rect->y);
    const long long right = std::max<long long>(static_cast<long long>(out->x) + out->width,
                                                static_cast<long long>(rect->x) + rect->width);
    const long long bottom = std::max<long long>(static_cast<long long>(out->y) + out->height,
                                                 static_cast<long long>(rect->y) + rect->height);
    out = ScreenRect{left, top, static_cast<int>(right - left), static_cast<int>(bottom - top)};
  }
  return out;
}

}  // namespace

AutomationElement DesktopParts::make(AtspiAccessible* owned, Kind kind, Window topWindow, int depth,
                                     Coords coords, AutomationElement parent) const {
  try {
    runtime.adopt(owned);
    return std::make_shared<AtspiElement>(runtime.releaseSink(), owned, kind, topWindow, depth, coords,
                                          std::move(parent));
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
  const std::string bus = busNameOf(app);
  if (!bus.empty()) {
    auto it = frames.pidByBusName.find(bus);
    if (it != frames.pidByBusName.end()) return it->second;
  }
  long pid = processIdOf(app);
  // Unique bus names are never reused on one bus, so the answer stays true until a
  // reconnect (which drops these maps).
  if (!bus.empty()) {
    if (frames.pidByBusName.size() > 512) frames.pidByBusName.clear();
    frames.pidByBusName[bus] = pid;
  }
  return pid;
}

std::string DesktopParts::toolkitOf(AtspiAccessible* a) const {
  const std::string bus = busNameOf(a);
  if (auto it = frames.toolkitByBusName.find(bus); !bus.empty() && it != frames.toolkitByBusName.end())
    return it->second;
  // libatspi reads the name once an application, on whatever object it is asked of, and
  // keeps it; Qt answers it only on the root and gives an inner object "" (a restarted
  // Qt application first asked by a selector's search kept "" for good).
  GError* error = nullptr;
  GRef<AtspiAccessible> root(atspi_accessible_get_application(a, &error));
  throwIf(error, "cannot read the application");
  if (!root) throw PlatformError("the element has no application");
  if (AtspiApplication* app = root->parent.app; app && app->toolkit_name && !*app->toolkit_name)
    g_clear_pointer(&app->toolkit_name, g_free);
  std::string toolkit = take(atspi_accessible_get_toolkit_name(root.get(), &error));
  throwIf(error, "cannot read the toolkit");
  if (!bus.empty()) {
    if (frames.toolkitByBusName.size() > 512) frames.toolkitByBusName.clear();
    frames.toolkitByBusName[bus] = toolkit;
  }
  return toolkit;
}

AppTraits DesktopParts::traitsOf(AtspiAccessible* app) const {
  const std::string bus = busNameOf(app);
  if (!bus.empty()) {
    auto it = frames.traitsByBusName.find(bus);
    if (it != frames.traitsByBusName.end()) return it->second;
  }
  AppTraits traits;
  const std::string toolkit = take(atspi_accessible_get_toolkit_name(app, TracedError("the toolkit's name").out()));
  const std::string version = take(atspi_accessible_get_toolkit_version(app, TracedError("the toolkit's version").out()));
  const ToolkitTraits known = toolkitTraits(toolkit, version);
  traits.windowCoords = known.windowCoords;
  if (known.visibleForShowing) traits.onScreen = ATSPI_STATE_VISIBLE;
  traits.answersWithChildren = known.answersWithChildren;
  traits.pointAnswers = known.pointAnswers;
  traits.itemsFromOwner = known.itemsFromOwner;
  if (!bus.empty()) {
    if (frames.traitsByBusName.size() > 512) frames.traitsByBusName.clear();
    frames.traitsByBusName[bus] = traits;
  }
  return traits;
}

std::optional<ScreenRect> DesktopParts::extentsIn(AtspiAccessible* a, const Coords& coords) {
  GRef<AtspiComponent> component(atspi_accessible_get_component_iface(a));
  if (!component) return std::nullopt;
  GError* error = nullptr;
  AtspiRect* rect = atspi_component_get_extents(
      component.get(), coords.window ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN, &error);
  throwIf(error, "cannot read the rectangle");
  if (!rect) return std::nullopt;
  ScreenRect out{rect->x, rect->y, rect->width, rect->height};
  g_free(rect);
  return toScreen(out, coords.origin);
}

ElementPlace DesktopParts::placeOf(AtspiAccessible* a, const AppTraits& traits, const Coords& coords,
                                   bool* managesDescendants) {
  ElementPlace place;
  place.rect = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
  GRef<AtspiStateSet> states(atspi_accessible_get_state_set(a));
  if (!states || atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT)) return place;
  place.showing = atspi_state_set_contains(states.get(), traits.onScreen);
  if (managesDescendants)
    *managesDescendants = atspi_state_set_contains(states.get(), ATSPI_STATE_MANAGES_DESCENDANTS);
  if (!place.showing) return place;  // its extents are of no use
  try {
    if (auto rect = extentsIn(a, coords)) place.rect = *rect;
  } catch (const PlatformError&) {
    place.showing = false;
  }
  return place;
}

ElementPlace DesktopParts::placeAt(AtspiAccessible* a, const AppTraits& traits, const Coords& coords,
                                   int x, int y, bool* managesDescendants) {
  std::optional<ScreenRect> rect;
  try {
    rect = extentsIn(a, coords);
  } catch (const PlatformError&) {
    return {{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, false};
  }
  if (rect && hasPlace(*rect) && !rect->contains(x, y)) return {*rect, false};
  ElementPlace place;
  place.rect = rect.value_or(ScreenRect{INT_MIN, INT_MIN, INT_MIN, INT_MIN});
  GRef<AtspiStateSet> states(atspi_accessible_get_state_set(a));
  if (!states || atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT)) return place;
  place.showing = atspi_state_set_contains(states.get(), traits.onScreen);
  if (managesDescendants)
    *managesDescendants = atspi_state_set_contains(states.get(), ATSPI_STATE_MANAGES_DESCENDANTS);
  return place;
}

FrameUnderPointer DesktopParts::frameUnderPointer(const PointerPlace& place,
                                                  const TopLevelWindow& window) const {
  GRef<AtspiAccessible> root(atspi_get_desktop(0));
  if (!root) throw PlatformError("the accessibility registry does not answer");
  GError* error = nullptr;
  const int apps = atspi_accessible_get_child_count(root.get(), &error);
  throwIf(error, "cannot list the applications");

  const ScreenRect windowRect{window.x, window.y, window.width, window.height};
  FrameUnderPointer out;
  std::vector<GRef<AtspiAccessible>> found;
  std::vector<FrameCandidate> candidates;
  std::vector<std::pair<AppTraits, Coords>> ways;
  for (int i = 0; i < apps; ++i) {
    GRef<AtspiAccessible> app(atspi_accessible_get_child_at_index(root.get(), i, TracedError("a child").out()));
    if (!app) continue;
    try {
      runtime.adopt(app.get());
    } catch (const PlatformError& e) {
      // Of the bus that has gone, its application renewed just now: asked for again, it
      // is the new bus's (else the first poll after a reconnect would fail for nothing).
      traceWalk([&] { return std::string("application asked for again: ") + e.what(); });
      app.reset(atspi_accessible_get_child_at_index(root.get(), i, TracedError("a child").out()));
      if (!app) continue;
      runtime.adopt(app.get());
    }
    AppTraits traits;
    // An application that does not answer must not cost the other applications a poll.
    try {
      if (window.pid != 0) {
        const long pid = pidOfApplication(app.get());
        if (pid != window.pid) {
          traceWalk([&] { return "application " + busNameOf(app.get()) + " of pid " + std::to_string(pid) + " passed over"; });
          continue;
        }
      }
      traits = traitsOf(app.get());
    } catch (const PlatformError& e) {
      traceWalk([&] { return "application " + busNameOf(app.get()) + " passed over: " + e.what(); });
      continue;
    }
    const int count = atspi_accessible_get_child_count(app.get(), TracedError("the child count").out());
    for (int j = 0; j < count && j < kMaxChildren; ++j) {
      GRef<AtspiAccessible> frame(atspi_accessible_get_child_at_index(app.get(), j, TracedError("a child").out()));
      if (!frame || !hasState(frame.get(), ATSPI_STATE_SHOWING)) continue;
      Coords coords;
      std::optional<ScreenRect> rect;
      try {
        rect = extentsOf(frame.get());
        if (rect && !hasPlace(*rect)) rect = childrenExtents(frame.get());
        if (rect && traits.windowCoords) {
          // Relative to its own window: place it where the window under the pointer is.
          coords.window = true;
          coords.origin = windowOrigin(windowRect, *rect);
          rect = toScreen(*rect, coords.origin);
          // Matched against the window by what it fills of it, shadow included.
          if (fillsWindow(*rect, windowRect) && rect->contains(place.x, place.y)) rect = windowRect;
        }
      } catch (const PlatformError& e) {
        traceWalk([&] { return "frame " + objectId(frame.get()) + " passed over: " + e.what(); });
        continue;
      }
      if (window.pid != 0) out.appFrames.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(frame.get())));
      if (!rect || !rect->contains(place.x, place.y)) continue;
      candidates.push_back({*rect, take(atspi_accessible_get_name(frame.get(), TracedError("the name").out()))});
      found.push_back(std::move(frame));
      ways.emplace_back(traits, coords);
    }
  }
  const FrameChoice choice = chooseFrame(candidates, place.x, place.y, windowRect, window.name);
  traceWalk([&] {
    std::string text = std::to_string(candidates.size()) + " frame(s) of the window's process hold the point:";
    for (std::size_t i = 0; i < candidates.size(); ++i)
      text += " \"" + candidates[i].name + "\" " + rectangleText(candidates[i].rect) + " " + objectId(found[i].get()) +
              (static_cast<int>(i) == choice.index ? " (chosen)" : "");
    if (choice.index < 0) return text + "; none chosen: a window without accessibility (or not yet registered)";
    return text + (choice.ownsWindow ? "; the chosen one fills the window" : "; the chosen one is not the window's own");
  });
  if (choice.index < 0) return out;  // a window without accessibility (or not yet registered)
  const auto index = static_cast<std::size_t>(choice.index);
  out.frame = std::move(found[index]);
  out.candidates = candidates.size();
  out.rect = candidates[index].rect;
  out.ownsWindow = choice.ownsWindow;
  out.traits = ways[index].first;
  out.coords = ways[index].second;

  // The frame owns the X window only when the geometry says so (see chooseFrame).
  if (out.ownsWindow && !busNameOf(out.frame.get()).empty() && !pathOf(out.frame.get()).empty()) {
    if (frames.byObject.size() > 256) frames.byObject.clear();
    frames.byObject[objectId(out.frame.get())] = window.window;
  }
  return out;
}

Window DesktopParts::findTopWindow(const AtspiElement& e) const {
  if (e.topWindow != None) return e.topWindow;
  auto known = frames.byObject.find(objectId(e.busName, e.path));
  if (known != frames.byObject.end()) return e.topWindow = known->second;
  Display* d = runtime.display();
  long pid = processIdOf(e.accessible);
  auto rect = extentsIn(e.accessible, e.coords);
  std::string frameName = take(atspi_accessible_get_name(e.accessible, TracedError("the name").out()));
  int best = -1;
  Window found = None;
  for (const TopLevelWindow& w : topLevelWindows(d)) {
    if (w.pid != 0 && w.pid != pid) continue;
    // The frame's own window lies within its extents and best bears its name.
    int score = w.pid == pid ? 2 : 0;
    if (rect) {
      const ScreenRect geometry{w.x, w.y, w.width, w.height};
      if (e.coords.window) {
        if (!fillsWindow(*rect, geometry)) continue;
        score += 1;
      } else {
        const FrameChoice fit = chooseFrame({{*rect, frameName}}, geometry.x, geometry.y, geometry, w.name);
        if (!fit.ownsWindow) continue;
        score += *rect == geometry ? 2 : 1;
      }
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
