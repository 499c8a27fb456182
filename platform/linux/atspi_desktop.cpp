#include "platform/linux/atspi_desktop.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "image/image.h"
#include "platform/linux/atspi_element.h"
#include "platform/linux/atspi_frames.h"
#include "platform/linux/atspi_presence.h"
#include "platform/linux/atspi_roles.h"
#include "platform/linux/atspi_values.h"
#include "platform/linux/asking_app.h"
#include "platform/linux/screen_rect.h"
#include "platform/linux/x11_live_frame.h"
#include "platform/linux/x11_outline.h"
#include "platform/linux/x11_screen_image.h"
#include "platform/linux/walk_trace.h"
#include "platform/linux/window_rule.h"
#include "platform/linux/x11_window_focus.h"

namespace rec {

// The frame of the last full search, with the key it may be reused under. Its reference
// goes where the elements' go, so that it may outlive the runtime.
struct FrameMemo {
  explicit FrameMemo(std::shared_ptr<ReleaseSink> sink) : sink(std::move(sink)) {}
  ~FrameMemo() {
    sink->release(frame);
    keepAnswers({});
  }
  FrameMemo(const FrameMemo&) = delete;
  FrameMemo& operator=(const FrameMemo&) = delete;

  std::shared_ptr<ReleaseSink> sink;
  KeptFrame key;
  AtspiAccessible* frame = nullptr;
  bool ownsWindow = false;
  AppTraits traits;
  Coords coords;
  // The toolkit's answers to the last walk's point queries from the frame (references),
  // and what that walk read of them that lasts while this memo does (Descent::lasting).
  std::vector<AtspiAccessible*> answers;
  std::vector<ElementReads> lasting;
  std::optional<int> startChildren;  // Descent::startChildrenLooked of the last walk
  void keepAnswers(std::vector<GRef<AtspiAccessible>> now, std::vector<ElementReads> read = {}) {
    for (AtspiAccessible* a : answers) sink->release(a);
    answers.clear();
    for (GRef<AtspiAccessible>& a : now) answers.push_back(a.release());
    lasting = std::move(read);
  }
};

namespace {

// The window an X structure or property event is about (the root window's child for the
// root's substructure events); None for any other event.
Window changedWindow(const XEvent& e) {
  switch (e.type) {
    case ConfigureNotify: return e.xconfigure.window;
    case MapNotify: return e.xmap.window;
    case UnmapNotify: return e.xunmap.window;
    case DestroyNotify: return e.xdestroywindow.window;
    case ReparentNotify: return e.xreparent.window;
    case GravityNotify: return e.xgravity.window;
    case CirculateNotify: return e.xcirculate.window;
    case CreateNotify: return e.xcreatewindow.window;
    case PropertyNotify: return e.xproperty.window;
    default: return None;
  }
}

// What the walk read of an element, kept where the capture reads it: its extents only
// for this poll (as extentsOf keeps them), the rest as long as the element lives.
void keepReads(const AtspiElement& e, const ElementReads& r, std::uint64_t poll) {
  if (r.role && !e.role) e.role = r.role;
  // A frame without a name takes its window's title, which name() looks up.
  if (r.name && !e.name && (e.kind != Kind::topLevel || !r.name->empty())) e.name = r.name;
  if (r.accessibleId && !e.accessibleId) e.accessibleId = r.accessibleId;
  if (r.accessibleIdRefused) e.accessibleIdRefused = true;
  if (r.parentPath && r.parentBus == e.busName) e.namedParentPath = *r.parentPath;
  if (r.extents) {
    e.extents = toScreen(*r.extents, e.coords.origin);
    e.extentsPoll = poll;
    e.extentsRead = std::chrono::steady_clock::now();
  }
}

// Whether the parent that `a` names (the application's word, read now) still exists.
bool treeParentLives(AtspiAccessible* a, const Coords& coords) {
  const AtspiCoordType coordType = coords.window ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN;
  const ElementReads named = readBurst({{a, {}}}, {kReadParent}, coordType).front();
  if (!named.parentPath || named.parentPath->empty() || named.parentBus != busNameOf(a)) return true;
  return readBurst({{a, *named.parentPath}}, {kReadRole}, coordType).front().role.has_value();
}

// The elements of a walk down, each linked to the one before it, under `top` (which may
// be none); the last, the element under the pointer, or `top` itself.
AutomationElement chainOf(const DesktopParts& parts, Descent down, AutomationElement top,
                          Window window, std::uint64_t poll) {
  AutomationElement last = std::move(top);
  for (DescentStep& s : down.path) {
    last = parts.make(s.element.release(), Kind::inner, window, 0, s.coords, std::move(last));
    keepReads(element(last), s.reads, poll);
  }
  return last;
}

AtspiRole cachedRole(const AtspiElement& x) {
  if (!x.role) x.role = roleOf(x.accessible);
  return *x.role;
}

std::string roleNameOf(const AtspiElement& x) {
  // Known roles are named without asking the application.
  if (cachedRole(x) < ATSPI_ROLE_LAST_DEFINED) return take(atspi_role_get_name(*x.role));
  GError* error = nullptr;
  std::string name = take(atspi_accessible_get_role_name(x.accessible, &error));
  throwIf(error, "cannot read the role");
  return name;
}

}  // namespace

AtspiDesktop::AtspiDesktop(LinuxRuntime& runtime)
    : runtime_(runtime),
      outline_(std::make_unique<OutlineDrawer>()),
      liveFrame_(std::make_unique<LiveFrame>()),
      frames_(std::make_unique<FrameWindows>()) {}

AtspiDesktop::~AtspiDesktop() = default;

void AtspiDesktop::pump() {
  try {
    runtime_.pump();
  } catch (...) {
    forget();
    throw;
  }
  if (runtime_.connection() != connection_) {
    forget();
    connection_ = runtime_.connection();
  }
  ChangedApps& changed = runtime_.changedApps();
  if (!changed.empty()) {
    cache_.applicationsChanged(changed);
    frameMemos_.applicationsChanged(changed);
    changed.clear();
  }
}

// A reconnect of the accessibility bus drops everything: the new bus hands the old unique
// names out again, so what was kept by bus name or accessible could answer for another
// application.
void AtspiDesktop::forget() {
  early_.reset();
  lastAnswer_.clear();
  cache_.busConnection(runtime_.connection());
  cache_.clear();
  frameMemos_.clear();
  windowMemo_.reset();
  popupMemo_.reset();
  climbs_.clear();
  runtime_.changedApps().clear();
  *frames_ = FrameWindows{};
  hungApps().clear();
  busOfProcess_.clear();
}

PointerPlace AtspiDesktop::pointerPlace(Display* d, const PointerSighting& seen) {
  const Window child = seen.rootChild;
  PointerPlace place{seen.x, seen.y, std::nullopt};
  if (child == None) return place;
  const auto now = PointerCache::Clock::now();
  if (windowMemo_ && windowMemo_->rootChild == child && windowMemo_->seen == windowsSeen_ &&
      now >= windowMemo_->at && now - windowMemo_->at < PointerCache::kMaxAge) {
    place.window = windowMemo_->window;
    return place;
  }
  place.window = describeRootChild(d, child);
  windowMemo_ = WindowMemo{child, place.window, windowsSeen_, now};
  return place;
}

AutomationElement AtspiDesktop::elementUnderPointer() {
  early_.reset();
  noElementReason_.clear();
  pump();
  Display* d;
  try {
    d = runtime_.display();
  } catch (...) {
    cache_.clear();
    frameMemos_.clear();
    windowMemo_.reset();
    throw;
  }
  Window root = DefaultRootWindow(d);
  if (!watchingWindows_) {
    // Top-level windows' maps, moves, restacks and ends arrive as events on the root.
    XSelectInput(d, root, SubstructureNotifyMask);
    watchingWindows_ = true;
  }
  Window rootReturn = None, child = None;
  int x = 0, y = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(d, root, &rootReturn, &child, &x, &y, &winX, &winY, &mask)) {
    cache_.clear();
    return nullptr;  // the pointer is on another screen
  }
  // The pointer's window honours input shapes; our own windows never count, whatever theirs.
  if (child != None && anyOwnWindow() && isOwnWindow(child)) child = rootChildUnderPoint(d, x, y);
  // Events sent before the pointer query's reply are queued by now: the root's for every
  // top-level window, the property events of the windows whose frames are kept.
  XEvent event;
  while (XCheckMaskEvent(d, SubstructureNotifyMask | PropertyChangeMask, &event)) {
    const Window w = changedWindow(event);
    if (w != None && isOwnWindow(w)) continue;  // the live frame moves with every new element
    if (event.type == PropertyNotify) {
      if (windowMemo_ && windowMemo_->window && windowMemo_->window->window == w) windowMemo_.reset();
    } else {
      cache_.windowsChanged();
      ++windowsSeen_;
    }
    if (w != None) frameMemos_.windowChanged(w);
  }

  ++poll_;
  const PointerSighting seen{x, y, child};
  const auto now = PointerCache::Clock::now();
  if (cache_.precheck(seen, now) == CacheVerdict::reuse) {
    const AtspiElement& kept = element(cache_.element());
    std::optional<ScreenRect> extents;
    try {
      const AskingApp asking(kept.busName);
      extents = extentsOf(kept, true);
    } catch (const ApplicationNotAnswering&) {
      cache_.clear();
      throw;
    } catch (const PlatformError&) {
    }
    if (cache_.confirm(extents) == CacheVerdict::reuse) return cache_.element();
  }
  cache_.clear();

  AutomationElement found = searchUnderPointer(seen);
  if (found) {
    const AtspiElement& e = element(found);
    lastAnswer_ = objectId(e.busName, e.path);
    if (e.kind != Kind::desktop) {
      try {
        if (auto extents = extentsOf(e)) cache_.keep(seen, found, e.busName, *extents, now);
      } catch (const PlatformError&) {
      }
    }
  }
  return found;
}

std::optional<ScreenRect> AtspiDesktop::extentsOf(const AtspiElement& x, bool fresh) {
  constexpr std::chrono::milliseconds kReuseFor{100};
  const auto now = std::chrono::steady_clock::now();
  if (!fresh && x.extentsPoll == poll_ && now - x.extentsRead < kReuseFor) return x.extents;
  x.extents = DesktopParts::extentsIn(x.accessible, x.coords);
  x.extentsPoll = poll_;
  x.extentsRead = now;
  return x.extents;
}

DesktopParts::PopupRoot AtspiDesktop::popupRootOf(const DesktopParts& parts, const FrameUnderPointer& found,
                                                  const TopLevelWindow& popup) {
  auto copy = [](const DesktopParts::PopupRoot& r) {
    AtspiAccessible* e = r.element ? static_cast<AtspiAccessible*>(g_object_ref(r.element.get())) : nullptr;
    return DesktopParts::PopupRoot{GRef<AtspiAccessible>(e), r.traits, r.coords, r.above};
  };
  // None found is kept too: the search costs hundreds of calls.
  const std::uint64_t shown = runtime_.shownElements().added();
  if (popupMemo_ && popupMemo_->window == popup.window && popupMemo_->seen == windowsSeen_ &&
      (!popupMemo_->root.element || !hasState(popupMemo_->root.element.get(), ATSPI_STATE_DEFUNCT))) {
    if (popupMemo_->root.element || popupMemo_->shown == shown) return copy(popupMemo_->root);
    // None found, and elements were shown since: only those are asked.
    popupMemo_->shown = shown;
    DesktopParts::PopupRoot root = parts.shownPopupRoot(found, popup);
    if (root.element) popupMemo_->root = copy(root);
    return root;
  }
  popupMemo_.reset();
  DesktopParts::PopupRoot root = parts.popupRoot(found, popup);
  popupMemo_ = PopupMemo{popup.window, windowsSeen_, shown, copy(root)};
  return root;
}

AutomationElement AtspiDesktop::searchUnderPointer(const PointerSighting& seen) {
  DesktopParts parts{runtime_, *frames_};
  Display* d = runtime_.display();
  const PointerPlace place = pointerPlace(d, seen);
  const unsigned long rootChild = seen.rootChild;
  traceWalk([&] {
    std::string text = "capture at (" + std::to_string(place.x) + ", " + std::to_string(place.y) + "): ";
    if (!place.window) return text + "no top-level window there, the desktop";
    const TopLevelWindow& w = *place.window;
    char id[24];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(w.window));
    return text + "window " + id + " \"" + w.name + "\" class \"" + w.windowClass.value_or("") + "\" pid " +
           std::to_string(w.pid) + " " + rectangleText({w.x, w.y, w.width, w.height}) +
           (w.popup ? ", a popup (override-redirect or transient)" : "") + ", topmost holding the point";
  });
  if (!place.window) return parts.desktop();
  const TopLevelWindow& window = *place.window;
  // Everything the walk asks goes to the window's application, once it is known.
  std::optional<AskingApp> asking;
  if (const auto it = busOfProcess_.find(window.pid); window.pid > 0 && it != busOfProcess_.end())
    asking.emplace(it->second);

  const WindowPlace windowPlace{window.window, window.x, window.y, window.width, window.height, window.popup};
  const auto now = PointerCache::Clock::now();
  FrameUnderPointer found;
  FrameMemo* memo = frameMemos_.find(window.window);
  // A window whose application cools down: no call to it, at once.
  if (memo && hungApps().coolingDown(memo->key.busName)) throw ApplicationNotAnswering(kApplicationNotAnswering);
  if (memo && frameReusable(memo->key, windowPlace, place.x, place.y, now, runtime_.connection())) {
    found.frame.reset(static_cast<AtspiAccessible*>(g_object_ref(memo->frame)));
    found.ownsWindow = memo->ownsWindow;
    found.traits = memo->traits;
    found.coords = memo->coords;
    traceWalk([&] { return "its frame kept from before: " + objectId(found.frame.get()); });
  } else {
    // The last walk's answers are only where its queries start: this walk asks them again.
    std::vector<GRef<AtspiAccessible>> answers;
    AtspiAccessible* frameBefore = nullptr;
    if (memo) {
      frameBefore = static_cast<AtspiAccessible*>(g_object_ref(memo->frame));
      for (AtspiAccessible*& a : memo->answers) answers.emplace_back(std::exchange(a, nullptr));
      memo->answers.clear();
      frameMemos_.drop(window.window);
    }
    GRef<AtspiAccessible> before(frameBefore);
    found = parts.frameUnderPointer(place, window);
    if (found.frame && !window.popup) {
      auto kept = std::make_unique<FrameMemo>(runtime_.releaseSink());
      kept->key = KeptFrame{windowPlace, rootChild, found.rect, found.candidates, now, runtime_.connection(),
                            busNameOf(found.frame.get())};
      kept->frame = static_cast<AtspiAccessible*>(g_object_ref(found.frame.get()));
      kept->ownsWindow = found.ownsWindow;
      kept->traits = found.traits;
      kept->coords = found.coords;
      if (before && before.get() == found.frame.get()) kept->keepAnswers(std::move(answers));
      frameMemos_.keep(std::move(kept));
      // Its title or state changing comes as a property event of its own window.
      XSelectInput(d, window.window, PropertyChangeMask);
    }
  }
  // A menu, combo list or context menu without a top-level accessible of its own: its
  // items are filed under the control that opened it, which lies elsewhere.
  // The window under the pointer decides: never the element beneath the popup.
  if (window.popup && !found.ownsWindow) {
    DesktopParts::PopupRoot root = popupRootOf(parts, found, window);
    if (root.element) {
      traceWalk([&] { return "popup rule: the popup's own accessible " + objectId(root.element.get()); });
      std::shared_ptr<const PopupBoundary> boundary;
      if (root.above) boundary = std::make_shared<const PopupBoundary>(PopupBoundary{objectId(root.element.get()), *root.above});
      Descent down = parts.descend(std::move(root.element), place.x, place.y, root.traits, root.coords);
      // The tree's own parents lead back to the control that opened it.
      if (down.path.size() > 1) down.path.erase(down.path.begin(), down.path.end() - 1);
      AutomationElement chain = chainOf(parts, std::move(down), nullptr, window.window, poll_);
      if (chain) element(chain).boundary = std::move(boundary);
      return chain;
    }
    traceWalk([] { return "popup rule: the popup has no accessible of its own; its item is looked for"; });
    if (GRef<AtspiAccessible> item = parts.popupItem(found, window, place.x, place.y, windowsSeen_)) {
      traceWalk([&] { return "popup rule: item " + objectId(item.get()); });
      Descent down = parts.descend(std::move(item), place.x, place.y, {}, {});
      return chainOf(parts, std::move(down), nullptr, window.window, poll_);
    }
    noElementReason_ = popupWithoutElement(
        {window.window, window.windowClass.value_or(""), window.name, {window.x, window.y, window.width, window.height}});
    traceWalk([&] { return "popup rule: no item holds the point: " + noElementReason_; });
    return nullptr;
  }
  if (!found.frame) return nullptr;  // a window without accessibility (or not yet registered)
  if (!asking || AskingApp::current() != busNameOf(found.frame.get())) {
    asking.reset();
    asking.emplace(busNameOf(found.frame.get()));
  }
  if (window.pid > 0) busOfProcess_[window.pid] = AskingApp::current();
  GRef<AtspiAccessible> start(static_cast<AtspiAccessible*>(g_object_ref(found.frame.get())));
  FrameMemo* kept = frameMemos_.find(window.window);
  if (kept && kept->frame != found.frame.get()) kept = nullptr;
  const LikelyElement likely = [this](AtspiAccessible* a, const ScreenRect& extents) { grabEarly(a, extents); };
  Descent down = parts.descend(std::move(start), place.x, place.y, found.traits, found.coords,
                               kept ? kept->answers : std::vector<AtspiAccessible*>{},
                               kept ? kept->lasting : std::vector<ElementReads>{}, earlySink_ ? &likely : nullptr,
                               kept ? kept->startChildren : std::nullopt);
  if (kept) {
    kept->keepAnswers(std::move(down.answers), std::move(down.lasting));
    kept->startChildren = down.startChildrenLooked;
  }
  // In a popup the tree's own parents lead back to the control that opened it (a combo
  // list's items to the combo box), not the way down from the popup's window; but not to
  // a parent that is gone: a toolkit that builds a new menu around the items of the last
  // one (Mousepad's context menu) still names the dead menu as their parent.
  if (window.popup && down.path.size() > 1 && treeParentLives(down.path.back().element.get(), found.coords))
    down.path.erase(down.path.begin(), down.path.end() - 1);
  if (window.popup && down.path.size() == 1 && !sameObject(down.path.back().element.get(), found.frame.get()))
    down.fromStart = false;
  AutomationElement top;
  if (down.fromStart) {
    DescentStep& first = down.path.front();
    top = parts.make(first.element.release(), Kind::topLevel, found.ownsWindow ? window.window : None, 0,
                     found.coords);
    // Its class came with the description of its window.
    if (found.ownsWindow) element(top).windowClass = window.windowClass;
    const AtspiElement& frame = element(top);
    keepReads(frame, first.reads, poll_);
    // A frame without a name of its own bears its window's title, read a moment ago.
    if (found.ownsWindow && first.reads.name && first.reads.name->empty()) frame.name = window.name;
    down.path.erase(down.path.begin());
  }
  return chainOf(parts, std::move(down), std::move(top), window.window, poll_);
}

bool AtspiDesktop::isSameElement(const AutomationElement& a, const AutomationElement& b) {
  auto* x = dynamic_cast<const AtspiElement*>(a.get());
  auto* y = dynamic_cast<const AtspiElement*>(b.get());
  if (!x || !y) throw PlatformError("not an element of this desktop");
  // Bus names are unique on one bus only.
  if (x->stale() || y->stale()) return false;
  return objectId(x->busName, x->path) == objectId(y->busName, y->path);
}

namespace {

// What a step up reads of the parent.
constexpr unsigned kUp = kReadRole | kReadNames | kReadParent | kReadExtents;
// A way up guessed from the memo goes this far at most.
constexpr std::size_t kMaxPlanned = 64;

// The roles above every top-level element: the application's root and the desktop.
bool aboveTheFrames(AtspiRole role) { return role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_DESKTOP_FRAME; }

}  // namespace

std::shared_ptr<const ClimbPlan> AtspiDesktop::planWayUp(AtspiAccessible* child, const std::string& bus,
                                                         const std::string& named, AtspiCoordType coordType,
                                                         const std::function<void()>& meanwhile) {
  const auto way = climbs_.wayUp(bus, named, kMaxPlanned);
  if (way.empty()) return nullptr;
  std::vector<BurstTarget> targets;
  for (const auto& step : way) targets.push_back({child, step.path});
  // The parent of the last step, which decides whether that step is the top-level one.
  std::string tailPath = climbs_.parentOf(bus, way.back().path);
  if (!tailPath.empty()) targets.push_back({child, tailPath});
  std::vector<ElementReads> reads =
      readBurst(targets, std::vector<unsigned>(targets.size(), kUp), coordType, nullptr, meanwhile);
  if (!reads.front().parentPath) return nullptr;  // libatspi's way, which tells why
  std::vector<std::string> guessed;
  std::vector<std::optional<std::string>> namedParents;
  for (std::size_t i = 0; i < way.size(); ++i) {
    guessed.push_back(way[i].path);
    namedParents.push_back(reads[i].parentBus == bus ? reads[i].parentPath : std::nullopt);
  }
  auto plan = std::make_shared<ClimbPlan>();
  const std::size_t confirmed = confirmedSteps(guessed, namedParents);
  if (confirmed == way.size() && !tailPath.empty() && namedParents.back() == tailPath) {
    plan->tailPath = std::move(tailPath);
    plan->tail = std::move(reads.back());
  }
  for (std::size_t i = 0; i < confirmed; ++i)
    plan->steps.push_back({SinkRef(runtime_.releaseSink(), static_cast<AtspiAccessible*>(g_object_ref(way[i].object))),
                           std::move(reads[i])});
  return plan;
}

AutomationElement AtspiDesktop::parentElement(const AutomationElement& e) {
  pump();
  DesktopParts parts{runtime_, *frames_};
  const AtspiElement& child = element(e);
  if (child.kind == Kind::desktop) return nullptr;
  // The application object between the desktop and its frames is no element of a chain.
  if (child.kind == Kind::topLevel) return parts.desktop();
  if (child.parent) return child.parent;
  if (child.depth + 1 >= kMaxDepth) throw PlatformError("the element tree is too deep");
  const AskingApp asking(child.busName);
  // Above a popover's own accessible, the window that opened it.
  Coords coords = child.coords;
  Window topWindow = child.topWindow;
  std::shared_ptr<const PopupBoundary> boundary = child.boundary;
  if (boundary && boundary->top == objectId(child.busName, child.path)) {
    coords = boundary->above;
    topWindow = None;  // not the popup's
    boundary.reset();
  }
  // The parent's role, name, accessible id and extents in one burst (or read ahead by the
  // step before), and its own parent's in another. Where the step before read the parent
  // ahead, its own parent's burst goes out first and libatspi is asked for the parent's
  // object meanwhile: a walk up (Firefox's, from an answer deep in its page) then costs a
  // step one round trip instead of two.
  const AtspiCoordType coordType = coords.window ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN;
  GRef<AtspiAccessible> parent;
  ElementReads reads;
  // The way up read in one burst, and the step of it above the parent.
  std::shared_ptr<const ClimbPlan> plan;
  std::size_t planAt = 0;
  const std::optional<ElementReads>& ahead = child.ahead;
  bool readAhead = false;
  std::optional<ElementReads> aboveAhead;
  if (child.plan && child.planAt < child.plan->steps.size()) {
    const ClimbPlan::Step& s = child.plan->steps[child.planAt];
    parent.reset(static_cast<AtspiAccessible*>(g_object_ref(s.object.get())));
    reads = s.reads;
    plan = child.plan;
    planAt = child.planAt + 1;
  } else if (!ahead && !boundary && !child.namedParentPath.empty() &&
             (plan = planWayUp(child.accessible, child.busName, child.namedParentPath, coordType))) {
    parent.reset(static_cast<AtspiAccessible*>(g_object_ref(plan->steps.front().object.get())));
    reads = plan->steps.front().reads;
    planAt = 1;
  } else {
    GError* error = nullptr;
    bool asked = false;
    auto askParent = [&] {
      if (!std::exchange(asked, true)) parent.reset(atspi_accessible_get_parent(child.accessible, &error));
    };
    std::optional<ElementReads> named;
    if (ahead && ahead->parentPath && !ahead->parentPath->empty() && ahead->parentBus == child.busName) {
      // Where the memo knows the parent's parent, the rest of the way up from there comes
      // in the same burst.
      if (!boundary) plan = planWayUp(child.accessible, child.busName, *ahead->parentPath, coordType, askParent);
      if (!plan)
        aboveAhead = readBurst({{child.accessible, *ahead->parentPath}}, {kUp}, coordType, nullptr, askParent).front();
      askParent();
    } else if (!ahead && !child.namedParentPath.empty())
      // The parent the walk's burst named (Firefox's answer from deep in its page): its
      // reads ride with libatspi's call for it.
      named = readBurst({{child.accessible, child.namedParentPath}}, {kUp}, coordType, nullptr, askParent).front();
    else
      askParent();
    throwIf(error, "cannot read the parent");
    if (!parent) throw PlatformError("the element has no parent");
    readAhead = ahead && child.aheadPath == pathOf(parent.get()) && ahead->parentBus;
    // What was read above a parent that is not the one read ahead stands for nothing.
    if (!readAhead || busNameOf(parent.get()) != child.busName) {
      plan.reset();
      aboveAhead.reset();
    }
    if (readAhead)
      reads = *ahead;
    else if (named && busNameOf(parent.get()) == child.busName && child.namedParentPath == pathOf(parent.get()) &&
             named->parentBus)
      reads = std::move(*named);
    else
      reads = readBurst({{parent.get(), {}}}, {kUp}, coordType).front();
  }
  const std::string parentBus = busNameOf(parent.get());
  climbs_.keep(parentBus, pathOf(parent.get()),
               reads.parentPath && reads.parentBus == parentBus ? *reads.parentPath : std::string(),
               SinkRef(runtime_.releaseSink(), static_cast<AtspiAccessible*>(g_object_ref(parent.get()))));
  const AtspiRole role = reads.role ? *reads.role : roleOf(parent.get());
  if (aboveTheFrames(role)) return parts.desktop();
  // Whether the parent is the top-level element, by what lies above it where that was read.
  std::optional<bool> topLevel;
  auto topBelow = [&](const ElementReads& above) {
    if (above.role) topLevel = aboveTheFrames(*above.role);
  };
  std::optional<ElementReads> next;
  if (reads.parentPath && reads.parentPath->empty()) {
    topLevel = true;
  } else if (plan && planAt < plan->steps.size()) {
    topBelow(plan->steps[planAt].reads);
  } else if (plan && plan->tail && reads.parentPath == plan->tailPath && reads.parentBus == parentBus) {
    topBelow(*plan->tail);
    if (plan->tail->role) next = *plan->tail;
  } else if (reads.parentPath && reads.parentBus == parentBus && !aboveAhead && !boundary &&
             (plan = planWayUp(parent.get(), parentBus, *reads.parentPath, coordType))) {
    planAt = 0;
    topBelow(plan->steps.front().reads);
  } else if (reads.parentPath && reads.parentBus == parentBus) {
    ElementReads above =
        aboveAhead ? std::move(*aboveAhead) : readBurst({{parent.get(), *reads.parentPath}}, {kUp}, coordType).front();
    topBelow(above);
    if (above.role) next = std::move(above);
  }
  if (!topLevel) topLevel = parts.isTopLevel(parent.get());
  AutomationElement made =
      *topLevel ? parts.make(parent.release(), Kind::topLevel, None, child.depth + 1, coords)
                : parts.make(parent.release(), Kind::inner, topWindow, child.depth + 1, coords);
  const AtspiElement& up = element(made);
  up.boundary = std::move(boundary);
  reads.role = role;
  keepReads(up, reads, poll_);
  if (plan && planAt < plan->steps.size() && !*topLevel) {
    up.plan = std::move(plan);
    up.planAt = planAt;
  } else if (next && !*topLevel) {
    up.aheadPath = *reads.parentPath;
    up.ahead = std::move(next);
  }
  return made;
}

namespace {

// The children of `a` in order; a child that went away meanwhile is passed over.
template <typename Visit>
void eachChild(AtspiAccessible* a, std::size_t& budget, Visit visit) {
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(a, &error);
  throwIf(error, "cannot read the children");
  for (int i = 0; i < count && budget > 0; ++i) {
    GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(a, i, &error));
    if (error) {
      g_clear_error(&error);
      continue;
    }
    if (child) visit(std::move(child));
  }
}

}  // namespace

std::vector<AutomationElement> AtspiDesktop::childElements(const AutomationElement& e) {
  pump();
  DesktopParts parts{runtime_, *frames_};
  const AtspiElement& x = element(e);
  std::vector<AutomationElement> out;
  std::size_t budget = kMaxChildElements;
  if (x.kind == Kind::desktop) {
    // Today's desktop, also for an element of it from before a reconnect.
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) throw PlatformError("the accessibility registry does not answer");
    eachChild(desktop.get(), budget, [&](GRef<AtspiAccessible> app) {
      runtime_.adopt(app.get());
      // An application that does not answer stands for its windows as itself: what is
      // read of it fails at once, so a search over the desktop knows it is incomplete.
      try {
        const AskingApp asking(busNameOf(app.get()));
        if (roleOf(app.get()) != ATSPI_ROLE_APPLICATION) {
          out.push_back(parts.make(app.release(), Kind::topLevel, None, 0));
          --budget;
          return;
        }
        try {
          eachChild(app.get(), budget, [&](GRef<AtspiAccessible> top) {
            out.push_back(parts.make(top.release(), Kind::topLevel, None, 0));
            --budget;
          });
        } catch (const ApplicationNotAnswering&) {
          throw;
        } catch (const PlatformError&) {
          // An application that ends while it is asked has no windows left.
        }
      } catch (const ApplicationNotAnswering&) {
        if (app) out.push_back(parts.make(app.release(), Kind::topLevel, None, 0));
        --budget;
      }
    });
    return out;
  }
  const AskingApp asking(x.busName);
  std::vector<GRef<AtspiAccessible>> children;
  eachChild(x.accessible, budget, [&](GRef<AtspiAccessible> child) {
    children.push_back(std::move(child));
    --budget;
  });
  Coords coords = x.coords;
  if (children.size() == 1) {
    // A lone child of its parent's size elsewhere is a toolkit that lost an offset
    // (LibreOffice's widgets in their GTK host, placed as if there were no menu bar):
    // the walk down under the pointer puts it back, and so must a search, or a replay
    // clicks beside what it found.
    try {
      const std::optional<ScreenRect> outer = extentsOf(x);
      const std::optional<ScreenRect> inner = DesktopParts::extentsIn(children.front().get(), x.coords);
      if (outer && inner) {
        const WindowOrigin shift = lostOffset(*outer, *inner);
        coords.origin.x += shift.x;
        coords.origin.y += shift.y;
      }
    } catch (const PlatformError&) {
      // Without extents there is nothing to put back.
    }
  }
  for (auto& child : children) out.push_back(parts.make(child.release(), Kind::inner, x.topWindow, 0, coords, e));
  return out;
}

std::string AtspiDesktop::name(const AutomationElement& e) {
  const AtspiElement& x = element(e);
  if (x.name) return *x.name;
  if (x.kind == Kind::desktop && frames_->desktopName) return *(x.name = frames_->desktopName);
  const AskingApp asking(x.busName);
  GError* error = nullptr;
  GRef<AtspiAccessible> desktop(x.kind == Kind::desktop ? atspi_get_desktop(0) : nullptr);
  std::string out = take(atspi_accessible_get_name(desktop ? desktop.get() : x.accessible, &error));
  throwIf(error, "cannot read the name");
  if (out.empty() && x.kind == Kind::topLevel) {
    // The window manager's title, as the selector's window level and AppInfo show it.
    DesktopParts parts{runtime_, *frames_};
    Window w = parts.topWindowOf(x);
    if (w != None) out = windowTitle(runtime_.display(), w);
  }
  if (x.kind == Kind::desktop) frames_->desktopName = out;
  x.name = out;
  return out;
}

std::string AtspiDesktop::className(const AutomationElement& e) {
  const AtspiElement& x = element(e);
  if (x.kind == Kind::desktop) return "";
  DesktopParts parts{runtime_, *frames_};
  if (x.kind == Kind::topLevel) {
    if (!x.windowClass) {
      Window w = parts.topWindowOf(x);
      if (w != None) x.windowClass = windowClass(runtime_.display(), w);
    }
    if (x.windowClass && !x.windowClass->empty()) return *x.windowClass;
  }
  // No toolkit exposes its widget class: the toolkit and the role stand for it.
  const AskingApp asking(x.busName);
  std::string toolkit = parts.toolkitOf(x.accessible);
  std::string role = roleNameOf(x);
  return toolkit.empty() ? role : toolkit + "." + role;
}

std::string AtspiDesktop::automationId(const AutomationElement& e) {
  const AtspiElement& x = element(e);
  if (x.accessibleId) return *x.accessibleId;
  // The element has no such property (Qt 5 says so of every object): no id, which is
  // what libatspi makes of that answer too.
  if (x.accessibleIdRefused) return *(x.accessibleId = std::string());
  const AskingApp asking(x.busName);
  GError* error = nullptr;
  std::string out = take(atspi_accessible_get_accessible_id(x.accessible, &error));
  throwIf(error, "cannot read the accessible id");
  x.accessibleId = out;
  return out;
}

std::string AtspiDesktop::controlTypeName(const AutomationElement& e) {
  const AtspiElement& x = element(e);
  if (x.kind == Kind::desktop) return "Pane";
  if (x.role) return controlTypeForRole(*x.role);
  const AskingApp asking(x.busName);
  return controlTypeForRole(cachedRole(x));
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
  const AskingApp asking(x.busName);
  auto rect = extentsOf(x);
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

ScreenRect AtspiDesktop::imageRect(const AtspiElement& x) {
  Display* d = runtime_.display();
  ScreenRect rect = screenRect(d);
  if (x.kind != Kind::desktop) {
    auto extents = extentsOf(x);
    if (!extents || !hasPlace(*extents)) throw PlatformError("the element has no rectangle");
    rect = intersect(*extents, screenRect(d));
  }
  if (rect.empty()) throw PlatformError("the element is not on the screen");
  return rect;
}

Image AtspiDesktop::captureElementImage(const AutomationElement& e) {
  const ScreenRect rect = imageRect(element(e));
  return screenPixels(runtime_.display(), rect);
}

Image AtspiDesktop::screenPixels(Display* d, const ScreenRect& rect) {
  FrameInGrab parts = liveFrame_->clearFor(rect);
  if (std::optional<FrameTakenOff> early = std::exchange(frameTakenOff_, std::nullopt); early && early->poll == poll_)
    for (const ScreenRect& bar : early->bars)
      if (const ScreenRect part = intersect(bar, rect); !part.empty()) parts.justOff.push_back(part);
  // Where the frame lay, the server leaves its pixels until the application below paints
  // there again (a moment; a compositor's next frame likewise).
  return grabPastFrame(rect, std::move(parts), [d](const ScreenRect& r) { return rootImage(d, r); });
}

void AtspiDesktop::setEarlyPixelsSink(EarlyPixelsSink sink) { earlySink_ = std::move(sink); }

void AtspiDesktop::grabEarly(AtspiAccessible* likely, const ScreenRect& extents) {
  if (!earlySink_ || !hasPlace(extents)) return;
  EarlyGrab grab;
  grab.busName = busNameOf(likely);
  grab.path = pathOf(likely);
  if (objectId(grab.busName, grab.path) == lastAnswer_) return;
  try {
    Display* d = runtime_.display();
    grab.rect = intersect(extents, screenRect(d));
    if (grab.rect.empty()) return;
    // Where the live frame lay over it, the application paints there again while the walk
    // goes on, and the capture's grab waits for that: waiting here held the walk, and the
    // application that answers it (LibreOffice, Firefox) paints between its answers.
    FrameInGrab parts = liveFrame_->clearFor(grab.rect);
    if (!parts.justOff.empty()) {
      parts.justOff.insert(parts.justOff.end(), parts.earlier.begin(), parts.earlier.end());
      frameTakenOff_ = FrameTakenOff{poll_, std::move(parts.justOff)};
      return;
    }
    Image pixels = rootImage(d, grab.rect);
    // Where the frame lay until a moment ago (the pointer took it off as it left), the
    // application has most likely painted by now; where it has not, the capture waits.
    if (std::erase_if(parts.earlier, [&](const ScreenRect& bar) { return !showsFrame(pixels, grab.rect, bar); });
        !parts.earlier.empty()) {
      frameTakenOff_ = FrameTakenOff{poll_, std::move(parts.earlier)};
      return;
    }
    grab.pixels = std::make_shared<const Image>(std::move(pixels));
  } catch (const PlatformError&) {
    return;  // the capture grabs again, and tells what fails then
  }
  grab.poll = poll_;
  early_ = std::move(grab);
  earlySink_(early_->pixels);
}

// The early pixels stand only for the element they were grabbed for, at the rectangle
// that its capture would grab now; anything else is grabbed again.
std::shared_ptr<const Image> AtspiDesktop::elementPixels(const AutomationElement& e) {
  const AtspiElement& x = element(e);
  std::optional<EarlyGrab> grab = std::exchange(early_, std::nullopt);
  const ScreenRect rect = imageRect(x);
  if (grab && grab->poll == poll_ && x.kind != Kind::desktop && grab->busName == x.busName &&
      grab->path == x.path && grab->rect == rect)
    return std::move(grab->pixels);
  return std::make_shared<const Image>(screenPixels(runtime_.display(), rect));
}

bool AtspiDesktop::focusElement(const AutomationElement& e) {
  pump();
  const AtspiElement& x = element(e);
  if (x.kind == Kind::desktop) return false;
  if (x.kind == Kind::topLevel) {
    DesktopParts parts{runtime_, *frames_};
    return activateWindow(runtime_.display(), parts.topWindowOf(x));
  }
  const AskingApp asking(x.busName);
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
    const AskingApp asking(x.busName);
    auto extents = DesktopParts::extentsIn(x.accessible, x.coords);
    if (!extents || !hasPlace(*extents)) throw PlatformError("the element has no rectangle");
    rect = *extents;
  }
  outline_->show(rect);
}

void AtspiDesktop::showLiveFrame(const AutomationElement& e) {
  if (!e) {
    liveFrame_->showAgain();
    return;
  }
  const AtspiElement& x = element(e);
  std::optional<ScreenRect> extents;
  if (x.kind != Kind::desktop) {
    const AskingApp asking(x.busName);
    extents = extentsOf(x);  // read by the capture a moment ago
  }
  if (extents && hasPlace(*extents) && !extents->empty())
    liveFrame_->frame(*extents);
  else
    liveFrame_->hide();
}

void AtspiDesktop::hideLiveFrame() { liveFrame_->hide(); }

void AtspiDesktop::pointerMoved(int x, int y) { liveFrame_->pointerAt(x, y); }

bool AtspiDesktop::elementExists(const AutomationElement& e) {
  pump();
  // An element of a bus that has gone went with it (its bus name may be another's now).
  if (auto* old = dynamic_cast<const AtspiElement*>(e.get()); old && old->stale()) return false;
  const AtspiElement& x = element(e);
  DBusConnection* bus = atspi_get_a11y_bus();
  if (!bus || x.busName.empty() || x.path.empty()) return false;
  if (!busNameOwned(bus, x.busName)) return false;
  if (hungApps().coolingDown(x.busName)) return false;
  // A hung application (no reply in time) counts as gone, as a defunct object does.
  return objectAnswers(bus, x.busName, x.path) == Answer::yes && !hasState(x.accessible, ATSPI_STATE_DEFUNCT);
}

std::string AtspiDesktop::getExecutable(const AutomationElement& e) {
  const AtspiElement& x = element(e);
  DesktopParts parts{runtime_, *frames_};
  long pid = parts.pidOfApplication(x.accessible);
  if (pid <= 0) throw PlatformError("the element has no process");
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string target(4096, '\0');
  ssize_t n = readlink(link.c_str(), target.data(), target.size());
  if (n < 0) throw PlatformError("cannot read the executable of process " + std::to_string(pid));
  target.resize(static_cast<std::size_t>(n));
  return target;
}

}  // namespace rec
