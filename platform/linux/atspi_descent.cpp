// The walk from a top-level element (or an open popup's item) down to the element under
// the pointer.
#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/linux/atspi_burst.h"
#include "platform/linux/atspi_frames.h"
#include "platform/linux/burst_check.h"
#include "platform/linux/element_descent.h"
#include "platform/linux/walk_trace.h"
#include "platform/linux/x11_util.h"

namespace rec {
namespace {

// Items of an open menu or list that a toolkit files under the control that opened it.
const AtspiRole kPopupRoles[] = {
    ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_CHECK_MENU_ITEM, ATSPI_ROLE_RADIO_MENU_ITEM,
    ATSPI_ROLE_TEAROFF_MENU_ITEM, ATSPI_ROLE_MENU, ATSPI_ROLE_POPUP_MENU,
    ATSPI_ROLE_LIST_ITEM, ATSPI_ROLE_SEPARATOR,
};

bool isPopupRole(AtspiRole role) {
  for (AtspiRole r : kPopupRoles)
    if (r == role) return true;
  return false;
}

// One child of the element a walk stands on, as far as the walk knows it.
struct Child {
  GRef<AtspiAccessible> object;  // null where only a burst read it, by its path
  ElementPlace place{{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, false};
  bool manages = false;  // it manages its descendants
  WindowOrigin lost;     // the offset it lost (lostOffset), already in `place`
  ElementReads reads;    // what the bursts read of it
  bool known = false;    // the bursts placed it
  std::optional<ChildRef> ref;
};

std::vector<ElementPlace> placesOf(const std::vector<Child>& children) {
  std::vector<ElementPlace> places;
  places.reserve(children.size());
  for (const Child& c : children) places.push_back(c.place);
  return places;
}

// When no child holds the point: a child that the point passes through, with its child
// that holds it. A notebook files each page under its tab, whose extents are the tab's
// alone; GTK 4 gives a stack's page no extents at all.
// `tabs`: the parent is a tab list.
std::pair<GRef<AtspiAccessible>, GRef<AtspiAccessible>> throughChild(
    const std::vector<Child>& children, bool tabs, const AppTraits& traits, const Coords& coords, int x, int y) {
  for (const Child& c : children) {
    if (!c.object) continue;
    AtspiAccessible* child = c.object.get();
    // A showing child without a place has no component; a tab list's children are tabs.
    const bool bare = !hasPlace(c.place.rect) && c.place.showing;
    const bool tab = !bare && tabs && hasPlace(c.place.rect) &&
                     atspi_accessible_get_role(child, TracedError("the role").out()) == ATSPI_ROLE_PAGE_TAB &&
                     hasState(child, traits.onScreen);
    if (!tab && !bare) continue;
    const int count = std::min(atspi_accessible_get_child_count(child, TracedError("the child count").out()), tab ? 4 : kMaxManagedChildren);
    std::vector<GRef<AtspiAccessible>> inner;
    std::vector<ElementPlace> innerPlaces;
    for (int j = 0; j < count; ++j) {
      GRef<AtspiAccessible> grandchild(atspi_accessible_get_child_at_index(child, j, TracedError("a child").out()));
      ElementPlace place;
      place.rect = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
      if (grandchild) place = DesktopParts::placeAt(grandchild.get(), traits, coords, x, y);
      inner.push_back(std::move(grandchild));
      innerPlaces.push_back(place);
    }
    const int chosen = chooseChild(innerPlaces, x, y);
    if (chosen >= 0)
      return {GRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(child))),
              std::move(inner[static_cast<std::size_t>(chosen)])};
  }
  return {};
}

// Some toolkits list an element among a parent's children while its own parent is
// another object (LibreOffice's root pane): the children list is what the walk went by.
// Only the first children are looked at.
constexpr int kListedLooked = 32;

// Whether `a` is among the first `count` of `children`.
bool listedIn(AtspiAccessible* a, const std::vector<std::optional<ChildRef>>& children, int count) {
  const std::string bus = busNameOf(a), path = pathOf(a);
  if (bus.empty() || path.empty()) return false;
  for (std::size_t i = 0; i < children.size() && static_cast<int>(i) < count; ++i)
    if (children[i] && children[i]->bus == bus && children[i]->path == path) return true;
  return false;
}

// The children are asked in one burst: Firefox answers from further down at every capture,
// and one call a child cost it a round trip each.
// `whole`: how many children `parent` has (`known`, where a burst read it).
bool isChildOf(AtspiAccessible* a, AtspiAccessible* parent, const std::optional<int>& known, int& whole) {
  whole = known ? *known : atspi_accessible_get_child_count(parent, TracedError("the child count").out());
  const int count = std::min(whole, kListedLooked);
  return count > 0 && listedIn(a, childrenBurst(parent, count, whole), count);
}

// Toolkits without a collection interface (Qt) file an open menu under its menu bar's
// item: a walk of the frame's menu bars and tool bars only, down through showing menus.
GRef<AtspiAccessible> openMenuUnder(AtspiAccessible* frame, const ScreenRect& popup, int x, int y) {
  constexpr int kMaxVisited = 400;
  std::vector<GRef<AtspiAccessible>> queue;
  queue.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(frame)));
  std::vector<GRef<AtspiAccessible>> menus;
  std::vector<ElementPlace> places;
  for (std::size_t i = 0; i < queue.size() && static_cast<int>(queue.size()) < kMaxVisited; ++i) {
    AtspiAccessible* node = queue[i].get();
    const int count = std::min(atspi_accessible_get_child_count(node, TracedError("the child count").out()), 64);
    for (int j = 0; j < count; ++j) {
      GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, j, TracedError("a child").out()));
      if (!child) continue;
      const AtspiRole role = atspi_accessible_get_role(child.get(), TracedError("the role").out());
      const bool menu = role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU;
      const bool leads = role == ATSPI_ROLE_MENU_BAR || role == ATSPI_ROLE_TOOL_BAR ||
                         role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_PUSH_BUTTON_MENU ||
                         role == ATSPI_ROLE_PUSH_BUTTON || menu;
      if (!leads || !hasState(child.get(), ATSPI_STATE_SHOWING)) continue;
      if (menu) {
        menus.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(child.get())));
        places.push_back(DesktopParts::placeOf(child.get(), AppTraits{}, {}));
      }
      queue.push_back(std::move(child));
    }
  }
  const int chosen = choosePopupItem(places, popup, x, y);
  if (chosen < 0) return nullptr;
  return std::move(menus[static_cast<std::size_t>(chosen)]);
}

}  // namespace

namespace {

// Each search for a popup's elements ends after this long, whatever it found: a capture
// of a second or more would count the application as hung (LibreOffice answers a call in
// about a millisecond while a menu is open).
constexpr std::chrono::milliseconds kPopupSearchTime{250};

// What may hold vast numbers of elements (a sheet's cells, a document's paragraphs): no
// popup is looked for inside.
bool vastContainer(AtspiRole role) {
  switch (role) {
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE_TABLE:
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_EMAIL:
    case ATSPI_ROLE_DOCUMENT_PRESENTATION:
    case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
    case ATSPI_ROLE_TERMINAL:
      return true;
    default:
      return false;
  }
}

// The coordinates of the window that opened `popup`: the application's other top-level
// windows against its frames (openerOrigin).
std::optional<Coords> openerCoords(Display* d, const FrameUnderPointer& found, const TopLevelWindow& popup) {
  std::vector<ScreenRect> windows;
  for (const TopLevelWindow& w : topLevelWindows(d))
    if (w.window != popup.window && !w.popup && (popup.pid == 0 || w.pid == popup.pid))
      windows.push_back({w.x, w.y, w.width, w.height});
  std::vector<ScreenRect> frames;
  for (const GRef<AtspiAccessible>& frame : found.appFrames) {
    try {
      if (std::optional<ScreenRect> r = DesktopParts::extentsIn(frame.get(), Coords{true, {}})) frames.push_back(*r);
    } catch (const PlatformError&) {
    }
  }
  const std::optional<WindowOrigin> origin = openerOrigin(windows, frames);
  if (!origin) return std::nullopt;
  return Coords{true, *origin};
}

}  // namespace

bool DesktopParts::takeAsPopupRoot(PopupRoot& out, GRef<AtspiAccessible>& candidate, AtspiRole role,
                                   const FrameUnderPointer& found, const TopLevelWindow& popup) const {
  const AtspiCoordType coordType = out.traits.windowCoords ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN;
  GRef<AtspiComponent> component(atspi_accessible_get_component_iface(candidate.get()));
  GError* error = nullptr;
  AtspiRect* rect = component ? atspi_component_get_extents(component.get(), coordType, &error) : nullptr;
  if (error) g_error_free(error);
  if (!rect) return false;
  const ScreenRect extents{rect->x, rect->y, rect->width, rect->height};
  g_free(rect);
  const PopupSurface surface = popupElement(role, extents, out.traits.windowCoords, {popup.x, popup.y, popup.width, popup.height});
  if (!surface.matches) return false;
  out.element = std::move(candidate);
  out.coords.window = out.traits.windowCoords;
  out.coords.origin = surface.origin;
  if (out.traits.windowCoords) out.above = openerCoords(runtime.display(), found, popup);
  return true;
}

bool DesktopParts::shownPopupRoot(PopupRoot& out, AtspiAccessible* app, const FrameUnderPointer& found,
                                  const TopLevelWindow& popup) const {
  const std::string bus = busNameOf(app);
  for (AtspiAccessible* shown : runtime.shownElements().newestFirst()) {
    if (busNameOf(shown) != bus) continue;
    const AtspiRole role = atspi_accessible_get_role(shown, TracedError("the role").out());
    if (!popupOwnRole(role)) continue;
    GRef<AtspiStateSet> states(atspi_accessible_get_state_set(shown));
    if (!states || atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT) ||
        !atspi_state_set_contains(states.get(), out.traits.onScreen))
      continue;
    GRef<AtspiAccessible> candidate(static_cast<AtspiAccessible*>(g_object_ref(shown)));
    if (takeAsPopupRoot(out, candidate, role, found, popup)) {
      traceWalk([&] { return "popup rule: its application said it showed " + objectId(out.element.get()); });
      return true;
    }
  }
  return false;
}

DesktopParts::PopupRoot DesktopParts::shownPopupRoot(const FrameUnderPointer& found, const TopLevelWindow& popup) const {
  PopupRoot out;
  if (found.appFrames.empty()) return out;
  GRef<AtspiAccessible> app(atspi_accessible_get_application(found.appFrames.front().get(), TracedError("the application").out()));
  if (!app) return out;
  try {
    out.traits = traitsOf(app.get());
  } catch (const PlatformError&) {
    return out;
  }
  shownPopupRoot(out, app.get(), found, popup);
  return out;
}

DesktopParts::PopupRoot DesktopParts::popupRoot(const FrameUnderPointer& found, const TopLevelWindow& popup) const {
  constexpr std::size_t kMaxVisited = 800;
  constexpr int kMaxChildrenLooked = 64;
  PopupRoot out;
  // What opens a popup first (a menu button's popover, a combo box's list), the rest after.
  std::vector<GRef<AtspiAccessible>> first, rest;
  std::size_t firstAt = 0, restAt = 0;
  for (const GRef<AtspiAccessible>& frame : found.appFrames)
    rest.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(frame.get())));
  if (rest.empty()) return out;
  GRef<AtspiAccessible> app(atspi_accessible_get_application(rest.front().get(), TracedError("the application").out()));
  if (!app) return out;
  try {
    out.traits = traitsOf(app.get());
  } catch (const PlatformError&) {
    return out;
  }
  if (shownPopupRoot(out, app.get(), found, popup)) return out;
  const auto deadline = std::chrono::steady_clock::now() + kPopupSearchTime;
  while (firstAt + restAt < kMaxVisited && std::chrono::steady_clock::now() < deadline &&
         (firstAt < first.size() || restAt < rest.size())) {
    GRef<AtspiAccessible> here = firstAt < first.size() ? std::move(first[firstAt++]) : std::move(rest[restAt++]);
    AtspiAccessible* node = here.get();
    const bool atFrame = std::any_of(found.appFrames.begin(), found.appFrames.end(),
                                     [node](const GRef<AtspiAccessible>& f) { return f.get() == node; });
    const int count = std::min(atspi_accessible_get_child_count(node, TracedError("the child count").out()), kMaxChildrenLooked);
    for (int j = 0; j < count && first.size() + rest.size() < kMaxVisited; ++j) {
      GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, j, TracedError("a child").out()));
      if (!child) continue;
      GRef<AtspiStateSet> states(atspi_accessible_get_state_set(child.get()));
      if (!states || atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT) ||
          !atspi_state_set_contains(states.get(), ATSPI_STATE_VISIBLE) ||
          !atspi_state_set_contains(states.get(), out.traits.onScreen))
        continue;
      const AtspiRole role = atspi_accessible_get_role(child.get(), TracedError("the role").out());
      if (vastContainer(role) || atspi_state_set_contains(states.get(), ATSPI_STATE_MANAGES_DESCENDANTS)) continue;
      // An element of another role is only asked among a frame's own children, where a
      // toolkit files a popup that it draws itself.
      if ((popupOwnRole(role) || (!out.traits.windowCoords && atFrame)) && takeAsPopupRoot(out, child, role, found, popup))
        return out;
      const bool opener = role == ATSPI_ROLE_PUSH_BUTTON || role == ATSPI_ROLE_TOGGLE_BUTTON ||
                          role == ATSPI_ROLE_PUSH_BUTTON_MENU || role == ATSPI_ROLE_COMBO_BOX ||
                          role == ATSPI_ROLE_MENU_BAR || popupOwnRole(role);
      (opener ? first : rest).push_back(std::move(child));
    }
  }
  return out;
}

namespace {

// The showing entries of every open popup under `frame` (screen coordinates), by a walk
// of a bounded number of elements, at most 64 children each, that never enters tables,
// trees, documents or what manages its descendants but a list: a collection query would
// reach every cell of a sheet, and leave the application busy long after (LibreOffice
// Calc).
std::vector<PopupEntry> showingPopupEntries(AtspiAccessible* frame, const ScreenRect& popup) {
  constexpr std::size_t kMaxVisited = 800;
  constexpr int kMaxChildrenLooked = 64;
  std::vector<PopupEntry> out;
  struct Node {
    GRef<AtspiAccessible> element;
    AtspiRole role;
    bool showing;
  };
  // Menu bars, menus and lists first: the open one is reached in a few calls however
  // large the rest of the window is.
  std::vector<Node> first, rest;
  std::size_t firstAt = 0, restAt = 0;
  rest.push_back({GRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(frame))),
                  atspi_accessible_get_role(frame, TracedError("the role").out()), true});
  const auto deadline = std::chrono::steady_clock::now() + kPopupSearchTime;
  while (firstAt + restAt < kMaxVisited && std::chrono::steady_clock::now() < deadline &&
         (firstAt < first.size() || restAt < rest.size())) {
    Node here = firstAt < first.size() ? std::move(first[firstAt++]) : std::move(rest[restAt++]);
    AtspiAccessible* node = here.element.get();
    const AtspiRole nodeRole = here.role;
    const int count = std::min(atspi_accessible_get_child_count(node, TracedError("the child count").out()), kMaxChildrenLooked);
    // A menu whose first entries are not in the popup is a closed one (menu-bar titles show
    // whether their menus are open or not): its entries are not read one by one.
    if ((nodeRole == ATSPI_ROLE_MENU || nodeRole == ATSPI_ROLE_POPUP_MENU) && count > 0) {
      bool inPopup = false;
      for (int j = 0; j < std::min(count, 2) && !inPopup; ++j) {
        GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, j, TracedError("a child").out()));
        std::optional<ScreenRect> rect;
        try {
          if (child) rect = DesktopParts::extentsIn(child.get(), {});
        } catch (const PlatformError&) {
        }
        inPopup = rect && hasPlace(*rect) && !intersect(*rect, popup).empty();
      }
      if (!inPopup) continue;
    }
    for (int j = 0; j < count && first.size() + rest.size() < kMaxVisited; ++j) {
      GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, j, TracedError("a child").out()));
      if (!child) continue;
      const AtspiRole role = atspi_accessible_get_role(child.get(), TracedError("the role").out());
      if (vastContainer(role)) continue;
      GRef<AtspiStateSet> states(atspi_accessible_get_state_set(child.get()));
      // A list that manages its descendants (Qt's combo lists) is read as far as the first
      // children; anything else that does is no popup's.
      const bool list = role == ATSPI_ROLE_LIST || role == ATSPI_ROLE_LIST_BOX;
      if (!states || atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT) ||
          (!list && atspi_state_set_contains(states.get(), ATSPI_STATE_MANAGES_DESCENDANTS)))
        continue;
      const bool showing = atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
      // GTK 2 marks an open menu's items visible only: its menu (showing) must answer them.
      const bool inShowingMenu = (nodeRole == ATSPI_ROLE_MENU || nodeRole == ATSPI_ROLE_POPUP_MENU) && here.showing;
      const bool visibleItem = !showing && inShowingMenu && atspi_state_set_contains(states.get(), ATSPI_STATE_VISIBLE);
      if (!showing && !visibleItem) continue;
      if (isPopupRole(role)) {
        PopupEntry entry;
        entry.parentRole = nodeRole;
        AppTraits traits;
        if (visibleItem) {
          traits.onScreen = ATSPI_STATE_VISIBLE;
          entry.askMenu.reset(static_cast<AtspiAccessible*>(g_object_ref(node)));
        }
        entry.place = DesktopParts::placeOf(child.get(), traits, {});
        entry.item.reset(static_cast<AtspiAccessible*>(g_object_ref(child.get())));
        out.push_back(std::move(entry));
      }
      if (!showing) continue;
      const bool popupish = role == ATSPI_ROLE_MENU_BAR || role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU ||
                            role == ATSPI_ROLE_COMBO_BOX || role == ATSPI_ROLE_LIST || role == ATSPI_ROLE_LIST_BOX;
      (popupish ? first : rest).push_back({std::move(child), role, true});
    }
  }
  return out;
}

}  // namespace

GRef<AtspiAccessible> DesktopParts::popupItem(const FrameUnderPointer& found, const TopLevelWindow& popup,
                                              int x, int y, std::uint64_t seen) const {
  const ScreenRect window{popup.x, popup.y, popup.width, popup.height};
  PopupEntries& kept = frames.popupEntries;
  const bool reuse = kept.window == popup.window && kept.seen == seen;
  if (!reuse) kept = PopupEntries{popup.window, seen, {}};
  for (const GRef<AtspiAccessible>& frame : found.appFrames) {
    // Toolkits without a collection interface (Qt) file an open menu under its menu bar.
    GRef<AtspiCollection> collection(atspi_accessible_get_collection_iface(frame.get()));
    if (!collection) {
      if (GRef<AtspiAccessible> menu = openMenuUnder(frame.get(), window, x, y)) return menu;
    }
    // Entries in screen coordinates, as these toolkits give them.
    if (!reuse) {
      std::vector<PopupEntry> entries = showingPopupEntries(frame.get(), window);
      for (PopupEntry& entry : entries) kept.entries.push_back(std::move(entry));
    }
  }
  // Showing entries first: only where none holds the point are the visible ones asked
  // (GTK 2's), since a toolkit may keep closed menus' items visible where they last were.
  for (const bool visibleOnes : {false, true}) {
    std::vector<ElementPlace> places;
    places.reserve(kept.entries.size());
    for (const PopupEntry& entry : kept.entries) {
      places.push_back(entry.place);
      if (static_cast<bool>(entry.askMenu) != visibleOnes) places.back().showing = false;
    }
    // What lies inside the popup's window but is no entry of it (a menu bar's titles, the
    // frame's own separators under the popup) is passed over.
    for (int tries = 0; tries < 8; ++tries) {
      const int chosen = choosePopupItem(places, window, x, y);
      if (chosen < 0) break;
      const auto index = static_cast<std::size_t>(chosen);
      const PopupEntry& entry = kept.entries[index];
      bool answered = true;
      if (entry.askMenu) {
        GRef<AtspiComponent> menu(atspi_accessible_get_component_iface(entry.askMenu.get()));
        GRef<AtspiAccessible> answer(
            menu ? atspi_component_get_accessible_at_point(menu.get(), x, y, ATSPI_COORD_TYPE_SCREEN,
                                                           TracedError("the point query").out())
                 : nullptr);
        answered = answer && sameObject(answer.get(), entry.item.get());
      }
      if (answered && !hasState(entry.item.get(), ATSPI_STATE_DEFUNCT) &&
          isPopupEntry(atspi_accessible_get_role(entry.item.get(), TracedError("the role").out()), entry.parentRole))
        return GRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(entry.item.get())));
      places[index].showing = false;
    }
  }
  return nullptr;
}

namespace {

constexpr unsigned kChainReads = kReadRole | kReadNames | kReadExtents;
// Children that may hold the point past this many are read in two steps (see placeChildren).
constexpr std::size_t kFewHolders = 4;
// What of an element changes only with an accessibility event of its application that
// drops the memo: the role, and the states the walk looks at (showing, visible, defunct;
// manages descendants goes with the kind of element). Names are read again every time:
// GTK 3 renames an element without telling.
constexpr unsigned kLastingReads = kReadRole | kReadStates;

// The lasting reads of `r`, where all of them were had (`asked` is kLastingReads).
ElementReads lasting(const ElementReads& r) {
  ElementReads out;
  if (!r.role || !r.states) return out;
  out.asked = kLastingReads;
  out.role = r.role;
  out.states = r.states;
  return out;
}

// An answer's place as placeAt gives it, from what a burst read.
ElementPlace placeFromReads(const ElementReads& r, const AppTraits& traits, const Coords& coords, int x, int y,
                            bool* manages) {
  ScreenRect rect = toScreen(*r.extents, coords.origin);
  if (hasPlace(rect) && !rect.contains(x, y)) return {rect, false};
  ElementPlace place{rect, false};
  if (r.statesFailed || r.hasState(ATSPI_STATE_DEFUNCT)) return place;
  place.showing = r.hasState(traits.onScreen);
  if (manages) *manages = r.hasState(ATSPI_STATE_MANAGES_DESCENDANTS);
  return place;
}

// The start's place as placeOf gives it, from what a burst read.
ElementPlace startFromReads(const ElementReads& r, const AppTraits& traits, const Coords& coords, bool* manages) {
  ElementPlace place;
  place.rect = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
  if (r.statesFailed || r.hasState(ATSPI_STATE_DEFUNCT)) return place;
  place.showing = r.hasState(traits.onScreen);
  *manages = r.hasState(ATSPI_STATE_MANAGES_DESCENDANTS);
  if (!place.showing) return place;
  if (r.extents) place.rect = toScreen(*r.extents, coords.origin);
  else place.showing = false;
  return place;
}

AtspiCoordType coordTypeOf(const Coords& coords) {
  return coords.window ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN;
}

}  // namespace

namespace {

// One walk down to the point, in its phases: the toolkit's point queries (the kept
// answers of the last walk first, then in turn), one burst that reads every answer and
// its check, the checked tail from where the check stopped, the reads the capture wants,
// and the text-leaf rule.
class Walk {
 public:
  Walk(GRef<AtspiAccessible> start, int x, int y, const AppTraits& traits, const Coords& coords,
       const LikelyElement* likely, std::optional<int> startChildren)
      : x_(x), y_(y), traits_(traits), coords_(coords), coordType_(coordTypeOf(coords)), likely_(likely),
        askStartChildren_(startChildren && !traits.answersWithChildren),
        startChildCount_(startChildren.value_or(-1)) {
    out_.path.push_back({std::move(start), coords_, {}});
    visited_.insert(objectId(current()));
  }

  Descent run(const std::vector<AtspiAccessible*>& kept, const std::vector<ElementReads>& keptLasting) {
    // The toolkit's point query level by level, as fast as it answers, and then one burst
    // that reads what the checked descent would ask of every answer: where it agrees the
    // path stands, and from the first level where it does not the checked descent goes on.
    traceWalk([&] {
      return "walk from " + objectId(current()) + " to (" + std::to_string(x_) + ", " + std::to_string(y_) + ")" +
             (traits_.pointAnswers ? ": the toolkit's point query first" : ": by the children's extents") +
             (coords_.window ? ", in window coordinates" : "");
    });
    if (traits_.pointAnswers) {
      PointAnswers answers = keptAnswers(kept);
      askInTurn(answers);
      burstAndCheck(std::move(answers), keptLasting);
    } else {
      // As placeOf reads it, in one round trip, with the count of its children and what the
      // capture reads of it (a round trip after the walk, in Qt's time).
      ElementReads start =
          readBurst({{current(), {}}}, {kChainReads | kReadStates | kReadChildCount}, coordType_).front();
      currentRect_ = startFromReads(start, traits_, coords_, &managesDescendants_).rect;
      out_.path[0].reads = std::move(start);
    }
    checkedTail();
    readForCapture();
    textLeafRule();
    traceWalk([&] {
      const ElementReads& r = out_.path.back().reads;
      return "the element: " + objectId(current()) + (r.role ? " role " + take(atspi_role_get_name(*r.role)) : std::string()) +
             (r.name ? " \"" + *r.name + "\"" : std::string()) +
             (r.extents ? " at " + rectangleText(toScreen(*r.extents, out_.path.back().coords.origin)) : std::string()) +
             ", " + std::to_string(out_.path.size()) + " on the path" + (out_.fromStart ? "" : " (from the tree's parents)");
    });
    return std::move(out_);
  }

 private:
  // What one point query answered; no answer: none, or `repeated`, an element seen before.
  struct KnownAnswer {
    GRef<AtspiAccessible> answer;
    std::string repeated;
  };

  // The point queries' answers from the start, before any of them is checked.
  struct PointAnswers {
    std::vector<GRef<AtspiAccessible>> answers;
    std::set<std::string> seen;  // the path and the answers so far
    // After the last answer the query answered none or an element already seen.
    bool endedWithoutAnswer = false;
    bool asking = true;           // the queries go on in turn from the last answer
    std::size_t lastingKept = 1;  // the start and the kept answers taken again
  };

  AtspiAccessible* current() const { return out_.path.back().element.get(); }

  // Takes `next` (a child of the current element, at `rect`) onto the path.
  void step(GRef<AtspiAccessible> next, ScreenRect rect, ElementReads reads) {
    const WindowOrigin shift = lostOffset(currentRect_, rect);
    if (shift.x != 0 || shift.y != 0) {
      coords_.origin.x += shift.x;
      coords_.origin.y += shift.y;
      rect = moved(rect, shift);
    }
    visited_.insert(objectId(next.get()));
    const bool popupMenu =
        traits_.itemsFromOwner &&
        (reads.role ? *reads.role : atspi_accessible_get_role(next.get(), TracedError("the role").out())) ==
            ATSPI_ROLE_POPUP_MENU;
    out_.path.push_back({std::move(next), coords_, std::move(reads)});
    currentRect_ = rect;
    if (popupMenu) itemsFromTheirOwnersOrigin();
  }

  // A popup menu's items placed from their parent's origin instead of the popup's (the
  // Java bridge's: from the menu title's, an item higher than drawn): the walk below it
  // moves by the difference.
  void itemsFromTheirOwnersOrigin() {
    AtspiAccessible* popup = current();
    GRef<AtspiAccessible> item(atspi_accessible_get_child_at_index(popup, 0, TracedError("a child").out()));
    if (!item) return;
    GRef<AtspiAccessible> owner(atspi_accessible_get_parent(item.get(), TracedError("the parent").out()));
    if (!owner || sameObject(owner.get(), popup)) return;
    std::optional<ScreenRect> ownerRect, itemRect;
    try {
      ownerRect = DesktopParts::extentsIn(owner.get(), coords_);
      itemRect = DesktopParts::extentsIn(item.get(), coords_);
    } catch (const PlatformError&) {
      return;
    }
    if (!ownerRect || !itemRect) return;
    const WindowOrigin shift = popupItemsOffset(currentRect_, *ownerRect, *itemRect);
    if (shift.x == 0 && shift.y == 0) return;
    traceWalk([&] {
      return "the popup's items count from their parent " + objectId(owner.get()) + ": moved by (" +
             std::to_string(shift.x) + ", " + std::to_string(shift.y) + ")";
    });
    coords_.origin.x += shift.x;
    coords_.origin.y += shift.y;
  }

  // Where the last walk from this start went, its queries are asked all at once. The one
  // at the start is libatspi's own, asked while the others are in flight: where it
  // answers something new (a new element), the walk has that answer as an object and
  // asks on from there, instead of asking the start again.
  PointAnswers keptAnswers(const std::vector<AtspiAccessible*>& kept) {
    PointAnswers out;
    out.seen = visited_;
    if (kept.empty()) return out;
    const int x = x_ - coords_.origin.x, y = y_ - coords_.origin.y;
    GRef<AtspiAccessible> first;
    GError* firstError = nullptr;
    const std::vector<PointReply> got = pointBurst(kept, x, y, coordType_, [&] {
      first.reset(atspi_component_get_accessible_at_point(ATSPI_COMPONENT(current()), x, y, coordType_, &firstError));
    });
    std::vector<KeptQuery> replies;
    replies.push_back({firstError == nullptr, first ? objectId(first.get()) : std::string()});
    if (firstError) {
      traceError("the point query", firstError);
      g_error_free(firstError);
    }
    for (const PointReply& r : got) replies.push_back({r.ok, r.path.empty() ? std::string() : objectId(r.bus, r.path)});
    std::vector<std::string> keptIds;
    for (AtspiAccessible* a : kept) keptIds.push_back(objectId(a));
    const KeptVerdict verdict = checkKeptAnswers(objectId(current()), keptIds, replies, kMaxDepth);
    knownOrigin_ = coords_.origin;
    auto askedAt = [&](std::size_t i) { return i == 0 ? objectId(current()) : keptIds[i - 1]; };
    for (std::size_t i = 0; i < verdict.taken; ++i) {
      out.seen.insert(keptIds[i]);
      out.answers.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(kept[i])));
      known_[askedAt(i)].answer.reset(static_cast<AtspiAccessible*>(g_object_ref(kept[i])));
    }
    if (verdict.then == AfterKept::ended) known_[askedAt(verdict.taken)].repeated = replies[verdict.taken].identity;
    traceWalk([&] {
      static const char* const then[] = {"ask on from there", "the query ended there", "the query failed"};
      return "kept answers of the last walk: " + std::to_string(verdict.taken) + " of " + std::to_string(kept.size()) +
             " taken again, " + then[static_cast<int>(verdict.then)];
    });
    out.lastingKept = verdict.taken + 1;
    if (verdict.taken == 0 && verdict.then == AfterKept::askOn && first) {
      traceWalk([&] { return "point query at " + objectId(current()) + ": " + replies[0].identity; });
      out.seen.insert(replies[0].identity);
      known_[objectId(current())].answer.reset(static_cast<AtspiAccessible*>(g_object_ref(first.get())));
      out.answers.push_back(std::move(first));
    }
    out.endedWithoutAnswer = verdict.then == AfterKept::ended;
    out.asking = verdict.then == AfterKept::askOn;
    return out;
  }

  // The queries in turn, each at the answer before.
  void askInTurn(PointAnswers& p) {
    knownOrigin_ = coords_.origin;
    while (p.asking && static_cast<int>(p.answers.size()) < kMaxDepth) {
      AtspiAccessible* at = p.answers.empty() ? current() : p.answers.back().get();
      GError* error = nullptr;
      GRef<AtspiAccessible> answer(atspi_component_get_accessible_at_point(
          ATSPI_COMPONENT(at), x_ - coords_.origin.x, y_ - coords_.origin.y, coordType_, &error));
      if (error) {
        traceError("the point query", error);
        g_error_free(error);
        break;
      }
      if (!answer || !p.seen.insert(objectId(answer.get())).second) {
        traceWalk([&] {
          return "point query at " + objectId(at) + ": " + (answer ? objectId(answer.get()) + " again" : "none") +
                 ", the queries end";
        });
        p.endedWithoutAnswer = true;
        known_[objectId(at)].repeated = answer ? objectId(answer.get()) : std::string();
        break;
      }
      traceWalk([&] { return "point query at " + objectId(at) + ": " + objectId(answer.get()); });
      known_[objectId(at)].answer.reset(static_cast<AtspiAccessible*>(g_object_ref(answer.get())));
      p.answers.push_back(std::move(answer));
    }
  }

  // One burst for what the checked descent would read of the start and every answer; the
  // answers it agrees with go onto the path.
  void burstAndCheck(PointAnswers p, const std::vector<ElementReads>& keptLasting) {
    std::vector<GRef<AtspiAccessible>>& answers = p.answers;
    for (const GRef<AtspiAccessible>& a : answers)
      out_.answers.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(a.get())));
    std::vector<BurstTarget> targets{{current(), {}}};
    // An answer's parent is checked where the toolkit may answer from further down.
    std::vector<unsigned> what{kChainReads | kReadStates};
    for (const GRef<AtspiAccessible>& a : answers) {
      targets.push_back({a.get(), {}});
      what.push_back(kChainReads | kReadStates | (traits_.answersWithChildren ? 0u : kReadParent));
    }
    // Where the query found nothing deeper, the walk looks at the last answer's children
    // next: their count comes with the burst instead of a call after it.
    if (p.endedWithoutAnswer && !answers.empty()) what.back() |= kReadChildCount;
    // Of the start and the kept answers taken again their roles and states are the last
    // walk's.
    auto keptLastingOf = [&](std::size_t i) -> const ElementReads* {
      const bool had = i < p.lastingKept && i < keptLasting.size() && keptLasting[i].asked == kLastingReads;
      return had ? &keptLasting[i] : nullptr;
    };
    for (std::size_t i = 0; i < targets.size(); ++i)
      if (keptLastingOf(i)) what[i] &= ~kLastingReads;
    // Where the query found nothing deeper its last answer is the likely element: its
    // extents come first, and the desktop may grab its pixels while the rest arrive.
    FirstExtents firstExtents;
    const bool guess = likely_ && *likely_ && p.endedWithoutAnswer && !answers.empty();
    if (guess) {
      firstExtents.target = answers.size();
      AtspiAccessible* last = answers.back().get();
      firstExtents.then = [this, last](const ScreenRect& extents) {
        (*likely_)(last, toScreen(extents, coords_.origin));
      };
    }
    // Where the last walk from this start looked for an answer among its children, they
    // come with the burst.
    // Where the last walk saw few of them, their list is one more call of the burst.
    std::function<void()> meanwhile;
    const bool wholeList = asksWholeList(current(), startChildCount_);
    if (askStartChildren_ && !answers.empty()) {
      what[0] |= kReadChildCount | (wholeList ? kReadChildren : 0u);
      if (!wholeList)
        meanwhile = [this] { startChildren_.emplace(childrenBurst(current(), kListedLooked, startChildCount_)); };
    }
    std::vector<ElementReads> reads = readBurst(targets, what, coordType_, guess ? &firstExtents : nullptr, meanwhile);
    if (reads.front().children) startChildren_.emplace(*reads.front().children);
    for (std::size_t i = 0; i < reads.size(); ++i) {
      if (const ElementReads* memo = keptLastingOf(i)) {
        reads[i].role = memo->role;
        reads[i].states = memo->states;
        reads[i].statesFailed = false;
        reads[i].asked |= kLastingReads;
      }
      out_.lasting.push_back(lasting(reads[i]));
    }
    currentRect_ = startFromReads(reads[0], traits_, coords_, &managesDescendants_).rect;
    out_.path[0].reads = reads[0];
    std::vector<AnswerCheck> checks;
    std::vector<bool> manage(answers.size(), false);
    ScreenRect above = currentRect_;
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const ElementReads& r = reads[i + 1];
      AnswerCheck check;
      check.extentsRead = r.extents.has_value();
      if (check.extentsRead) {
        bool manages = false;
        check.place = placeFromReads(r, traits_, coords_, x_, y_, &manages);
        manage[i] = manages;
        check.shift = lostOffset(above, check.place.rect);
        above = check.place.rect;
        const bool parentManages = i == 0 ? managesDescendants_ : manage[i - 1];
        check.mayBePaintedOver = traits_.answersWithChildren && !parentManages &&
                                 mayBePaintedOver(check.place.rect, x_, y_);
      }
      if (!traits_.answersWithChildren) {
        AtspiAccessible* parent = i == 0 ? current() : answers[i - 1].get();
        check.parentMatches = r.parentPath && !r.parentPath->empty() && *r.parentPath == pathOf(parent) &&
                              *r.parentBus == busNameOf(parent);
      }
      checks.push_back(check);
      if (!check.extentsRead) break;
    }
    const BurstVerdict verdict = checkAnswers(checks, p.endedWithoutAnswer, x_, y_);
    traceWalk([&] {
      std::string text = "burst over " + std::to_string(answers.size()) + " answer(s): " +
                         std::to_string(verdict.accepted) + " accepted";
      for (std::size_t i = 0; i < checks.size(); ++i)
        text += std::string(i == 0 ? "; " : ", ") + objectId(answers[i].get()) + " " +
                (checks[i].extentsRead ? rectangleText(checks[i].place.rect) : "no extents") +
                (i < verdict.accepted ? " taken" : " refused");
      return text + (verdict.answerRefused ? "; the answer at the last taken one refused" : "");
    });
    for (std::size_t i = verdict.accepted; i < answers.size(); ++i) answerReads_[objectId(answers[i].get())] = reads[i + 1];
    for (std::size_t i = 0; i < verdict.accepted; ++i) {
      step(std::move(answers[i]), checks[i].place.rect, std::move(reads[i + 1]));
      managesDescendants_ = manage[i];
    }
    level_ = static_cast<int>(verdict.accepted);
    answerRefused_ = verdict.answerRefused;
  }

  // From where the burst's check stopped, one level at a time: the toolkit's answer where
  // it stands, else the children's own extents.
  void checkedTail() {
    for (; level_ < kMaxDepth; ++level_) {
      // An element whose extents a burst read has a component; libatspi would ask again.
      if (!out_.path.back().reads.extents &&
          !GRef<AtspiComponent>(atspi_accessible_get_component_iface(current())))
        break;
      if (takeToolkitAnswer()) continue;
      if (!stepByChildren()) break;
    }
  }

  // The toolkit's answer, when it is deeper (new on this walk), on the screen and holds
  // the point: then it is on the path.
  bool takeToolkitAnswer() {
    GError* pointError = nullptr;
    GRef<AtspiAccessible> answer;
    const ElementReads* read = nullptr;
    if (traits_.pointAnswers && !std::exchange(answerRefused_, false)) {
      if (const KnownAnswer* known = knownAnswerAt(current())) {
        if (!known->answer) return false;
        answer.reset(static_cast<AtspiAccessible*>(g_object_ref(known->answer.get())));
        auto it = answerReads_.find(objectId(answer.get()));
        if (it != answerReads_.end() && it->second.extents && (it->second.asked & kReadStates)) read = &it->second;
      } else {
        answer.reset(atspi_component_get_accessible_at_point(
            ATSPI_COMPONENT(current()), x_ - coords_.origin.x, y_ - coords_.origin.y, coordType_, &pointError));
      }
    }
    if (pointError) {
      traceError("the point query", pointError);
      g_error_free(pointError);
      answer.reset();
    }
    if (!answer || visited_.count(objectId(answer.get()))) return false;
    bool manages = false;
    ElementPlace place = read ? placeFromReads(*read, traits_, coords_, x_, y_, &manages)
                              : DesktopParts::placeAt(answer.get(), traits_, coords_, x_, y_, &manages);
    if (!answerHolds(place, x_, y_)) {
      traceWalk([&] {
        return "level " + std::to_string(level_) + ": the toolkit's answer " + objectId(answer.get()) + " " +
               rectangleText(place.rect) + (place.showing ? " does not hold the point" : " is not showing");
      });
      return false;
    }
    if (traits_.answersWithChildren && !managesDescendants_ && mayBePaintedOver(place.rect, x_, y_)) {
      if (GRef<AtspiAccessible> over = paintedOver(answer.get(), place, manages)) {
        answer = std::move(over);
        read = nullptr;
      }
    }
    // An answer from further down than a child starts a path of its own, whose chain the
    // tree's parents give.
    bool parentIsCurrent = true;
    if (!traits_.answersWithChildren && read && read->parentPath) {
      parentIsCurrent = !read->parentPath->empty() && *read->parentPath == pathOf(current()) &&
                        *read->parentBus == busNameOf(current());
    } else if (!traits_.answersWithChildren) {
      GError* error = nullptr;
      GRef<AtspiAccessible> parent(atspi_accessible_get_parent(answer.get(), &error));
      if (error) {
        traceError("the parent", error);
        g_error_free(error);
      }
      parentIsCurrent = parent && sameObject(parent.get(), current());
    }
    const bool atStart = out_.fromStart && out_.path.size() == 1;
    bool listed = parentIsCurrent;
    if (!listed) {
      const std::optional<int>& count = out_.path.front().reads.childCount;
      int whole = count.value_or(-1);
      listed = atStart && startChildren_ && count ? listedIn(answer.get(), *startChildren_, std::min(*count, kListedLooked))
                                                  : isChildOf(answer.get(), current(), out_.path.back().reads.childCount, whole);
      if (atStart) out_.startChildrenLooked = whole;
    }
    if (!listed) {
      out_.path.clear();
      out_.fromStart = false;
    }
    traceWalk([&] {
      return "level " + std::to_string(level_) + ": the toolkit's answer " + objectId(answer.get()) + " " +
             rectangleText(place.rect) + " taken" + (out_.path.empty() ? ", from further down: a path of its own" : "");
    });
    step(std::move(answer), place.rect, read ? *read : ElementReads{});
    managesDescendants_ = manages;
    return true;
  }

  // What the walk's point queries already answered at `at`, asked at today's origin.
  const KnownAnswer* knownAnswerAt(AtspiAccessible* at) const {
    if (coords_.origin.x != knownOrigin_.x || coords_.origin.y != knownOrigin_.y) return nullptr;
    auto it = known_.find(objectId(at));
    if (it == known_.end()) return nullptr;
    // An answer seen before that this walk has not taken stands for nothing known.
    if (!it->second.answer && !it->second.repeated.empty() && !visited_.count(it->second.repeated)) return nullptr;
    return &it->second;
  }

  // The later sibling of the toolkit's answer that is painted over it at the point (an
  // overlay scroll bar), by chooseChild over the answer and its later siblings; null when
  // the answer stands, else that sibling, with its place and state in the references.
  GRef<AtspiAccessible> paintedOver(AtspiAccessible* answer, ElementPlace& place, bool& manages) const {
    const int index = atspi_accessible_get_index_in_parent(answer, TracedError("the index in the parent").out());
    if (index < 0) return nullptr;
    const int count = std::min(atspi_accessible_get_child_count(current(), TracedError("the child count").out()), kMaxChildren);
    if (index + 1 >= count) return nullptr;
    std::vector<ElementPlace> places;
    std::vector<GRef<AtspiAccessible>> later;
    std::vector<bool> manage;
    places.push_back(place);
    later.emplace_back();
    manage.push_back(manages);
    for (int i = index + 1; i < count; ++i) {
      GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(current(), i, TracedError("a child").out()));
      bool childManages = false;
      ElementPlace childPlace;
      childPlace.rect = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
      if (child && !visited_.count(objectId(child.get())))
        childPlace = DesktopParts::placeAt(child.get(), traits_, coords_, x_, y_, &childManages);
      places.push_back(childPlace);
      later.push_back(std::move(child));
      manage.push_back(childManages);
    }
    const int chosen = chooseChild(places, x_, y_);
    if (chosen <= 0) return nullptr;
    const auto i = static_cast<std::size_t>(chosen);
    place = places[i];
    manages = manage[i];
    return std::move(later[i]);
  }

  static ScreenRect moved(const ScreenRect& r, const WindowOrigin& by) {
    return {r.x + by.x, r.y + by.y, r.width, r.height};
  }
  // The offset that a child at `rect` lost, where only putting it back makes it hold the
  // point (a child that holds it as it is takes the shift in step, as before).
  WindowOrigin offsetLost(const ScreenRect& rect) const {
    if (!hasPlace(rect) || rect.contains(x_, y_)) return {};
    const WindowOrigin shift = lostOffset(currentRect_, rect);
    if (shift.x == 0 && shift.y == 0) return {};
    return moved(rect, shift).contains(x_, y_) ? shift : WindowOrigin{};
  }
  Coords shifted(const WindowOrigin& by) const {
    Coords c = coords_;
    c.origin.x += by.x;
    c.origin.y += by.y;
    return c;
  }

  // One child at a time, as libatspi asks. A child that cannot be had as an object (its
  // application went away meanwhile) has no place, whatever a burst read of it said.
  void placeOne(Child& c, std::size_t i) const {
    c.object.reset(atspi_accessible_get_child_at_index(current(), static_cast<int>(i), TracedError("a child").out()));
    c.place = ElementPlace{{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, false};
    c.lost = {};
    bool manages = false;
    if (c.object && !visited_.count(objectId(c.object.get()))) {
      c.place = DesktopParts::placeAt(c.object.get(), traits_, coords_, x_, y_, &manages);
      c.lost = offsetLost(c.place.rect);
      if (c.lost.x != 0 || c.lost.y != 0)
        c.place = DesktopParts::placeAt(c.object.get(), traits_, shifted(c.lost), x_, y_, &manages);
    }
    c.manages = manages;
  }

  // Every child's extents in one burst, then the states of those that may hold the point
  // in another; a child the bursts cannot place is asked one call at a time.
  std::vector<Child> placeChildren() const {
    const std::optional<int> knownCount = out_.path.back().reads.childCount;
    const int count = knownCount ? *knownCount : atspi_accessible_get_child_count(current(), TracedError("the child count").out());
    const int scanned = std::min(count, managesDescendants_ ? kMaxManagedChildren : kMaxChildren);
    std::vector<Child> children(static_cast<std::size_t>(std::max(scanned, 0)));
    if (children.size() > 1) {
      std::vector<std::optional<ChildRef>> refs = childrenBurst(current(), scanned, count);
      const std::string bus = busNameOf(current());
      std::vector<BurstTarget> targets;
      std::vector<std::size_t> at;
      for (std::size_t i = 0; i < refs.size(); ++i) {
        Child& c = children[i];
        c.ref = std::move(refs[i]);
        if (!c.ref || c.ref->bus != bus) continue;
        c.known = true;
        if (visited_.count(objectId(c.ref->bus, c.ref->path))) continue;
        targets.push_back({current(), c.ref->path});
        at.push_back(i);
      }
      std::vector<ElementReads> reads =
          readBurst(targets, std::vector<unsigned>(targets.size(), kReadExtents), coordType_);
      std::vector<BurstTarget> mayHold;
      std::vector<std::size_t> mayHoldAt;
      for (std::size_t k = 0; k < at.size(); ++k) {
        Child& c = children[at[k]];
        if (!reads[k].extents) {
          c.known = false;  // no component, or the call failed: libatspi's reads decide
          continue;
        }
        c.reads = reads[k];
        ScreenRect rect = toScreen(*reads[k].extents, coords_.origin);
        c.lost = offsetLost(rect);
        rect = moved(rect, c.lost);
        c.place.rect = rect;
        if (hasPlace(rect) && !rect.contains(x_, y_)) continue;
        mayHold.push_back(targets[k]);
        mayHoldAt.push_back(at[k]);
      }
      // With what the capture and the next level read of the one that is taken. Where one
      // child alone may hold the point, libatspi's object of it is had meanwhile (Qt takes
      // a round trip for each level's walk by the children's extents).
      std::function<void()> meanwhile;
      if (mayHoldAt.size() == 1) {
        meanwhile = [&] {
          Child& c = children[mayHoldAt.front()];
          c.object.reset(atspi_accessible_get_child_at_index(current(), static_cast<int>(mayHoldAt.front()),
                                                             TracedError("a child").out()));
          // The tree changed meanwhile: the step asks again, as for any child it lacks.
          if (c.object && objectId(c.object.get()) != objectId(c.ref->bus, c.ref->path)) c.object.reset();
        };
      }
      // Where many may hold it (the items of a closed LibreOffice menu all lie on its title),
      // their states alone: the capture reads the rest of the one taken, if any.
      const unsigned asked = mayHold.size() > kFewHolders ? kReadStates
                                                          : kReadStates | kReadRole | kReadNames | kReadChildCount;
      std::vector<ElementReads> states =
          readBurst(mayHold, std::vector<unsigned>(mayHold.size(), asked), coordType_, nullptr, meanwhile);
      for (std::size_t k = 0; k < mayHoldAt.size(); ++k) {
        Child& c = children[mayHoldAt[k]];
        ElementReads extents = std::move(c.reads);
        c.reads = std::move(states[k]);
        c.reads.asked |= extents.asked;
        c.reads.extents = extents.extents;
        bool manages = false;
        c.place = placeFromReads(c.reads, traits_, shifted(c.lost), x_, y_, &manages);
        c.manages = manages;
      }
    }
    for (std::size_t i = 0; i < children.size(); ++i)
      if (!children[i].known) placeOne(children[i], i);
    return children;
  }

  // The children's own extents decide; false where the walk ends here.
  bool stepByChildren() {
    std::vector<Child> children = placeChildren();
    int chosen = chooseChild(placesOf(children), x_, y_);
    if (chosen >= 0) {
      Child& c = children[static_cast<std::size_t>(chosen)];
      if (!c.object) {
        c.object.reset(atspi_accessible_get_child_at_index(current(), chosen, TracedError("a child").out()));
        // The tree changed between the bursts and now: this level one call at a time.
        if (!c.object || objectId(c.object.get()) != objectId(c.ref->bus, c.ref->path)) {
          for (std::size_t i = 0; i < children.size(); ++i) {
            placeOne(children[i], i);
            children[i].reads = {};
          }
          chosen = chooseChild(placesOf(children), x_, y_);
        }
      }
    }
    traceWalk([&] {
      std::string text = "level " + std::to_string(level_) + ": " + std::to_string(children.size()) + " children,";
      int holding = 0;
      for (const Child& c : children)
        if (c.place.rect.contains(x_, y_)) ++holding;
      text += " " + std::to_string(holding) + " holding the point by their extents, ";
      if (chosen < 0) return text + "none chosen";
      const Child& c = children[static_cast<std::size_t>(chosen)];
      return text + "chosen " + (c.object ? objectId(c.object.get()) : "#" + std::to_string(chosen)) + " " +
             rectangleText(c.place.rect);
    });
    if (chosen < 0) return stepThroughChild(children);
    Child& c = children[static_cast<std::size_t>(chosen)];
    // As read, so that step takes the lost offset into the coordinates below.
    step(std::move(c.object), moved(c.place.rect, {-c.lost.x, -c.lost.y}), std::move(c.reads));
    managesDescendants_ = c.manages;
    return true;
  }

  // No child holds the point: the child it passes through and that one's child holding
  // it (see throughChild) go onto the path.
  bool stepThroughChild(std::vector<Child>& children) {
    if (children.empty()) return false;  // a leaf: no child for the point to pass through
    // Only the children that throughChild looks at need to be objects.
    const bool tabs = roleAt(out_.path.size() - 1, TracedError("the role").out()) == ATSPI_ROLE_PAGE_TAB_LIST;
    for (std::size_t i = 0; i < children.size(); ++i) {
      Child& c = children[i];
      if (!c.object && c.known && c.reads.extents) {
        const bool bare = !hasPlace(c.place.rect) && c.place.showing;
        if (bare || (tabs && hasPlace(c.place.rect)))
          c.object.reset(atspi_accessible_get_child_at_index(current(), static_cast<int>(i), TracedError("a child").out()));
      }
    }
    auto [tab, page] = throughChild(children, tabs, traits_, coords_, x_, y_);
    if (!page || visited_.count(objectId(page.get()))) return false;
    const ScreenRect pageRect = DesktopParts::placeOf(page.get(), traits_, coords_).rect;
    traceWalk([&] {
      return "level " + std::to_string(level_) + ": through " + objectId(tab.get()) + " to " + objectId(page.get());
    });
    visited_.insert(objectId(tab.get()));
    out_.path.push_back({std::move(tab), coords_, {}});
    step(std::move(page), pageRect, {});
    managesDescendants_ = false;
    return true;
  }

  // What the capture reads of each element of the path, for those the walk did not read.
  void readForCapture() {
    std::vector<BurstTarget> targets;
    std::vector<unsigned> what;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < out_.path.size(); ++i) {
      const unsigned missing = kChainReads & ~out_.path[i].reads.asked;
      if (!missing) continue;
      targets.push_back({out_.path[i].element.get(), {}});
      what.push_back(missing);
      at.push_back(i);
    }
    if (targets.empty()) return;
    std::vector<ElementReads> reads = readBurst(targets, what, coordType_);
    for (std::size_t k = 0; k < at.size(); ++k) {
      ElementReads& r = out_.path[at[k]].reads;
      r.asked |= what[k];
      if (what[k] & kReadRole) r.role = reads[k].role;
      if (what[k] & kReadNames) {
        r.name = reads[k].name;
        r.accessibleId = reads[k].accessibleId;
        r.accessibleIdRefused = reads[k].accessibleIdRefused;
      }
      if (what[k] & kReadExtents) {
        r.extents = reads[k].extents;
        r.extentsFailed = reads[k].extentsFailed;
      }
    }
  }

  // The path's own reads where there are some, else libatspi's.
  AtspiRole roleAt(std::size_t i, GError** error) const {
    if (out_.path[i].reads.role) return *out_.path[i].reads.role;
    return atspi_accessible_get_role(out_.path[i].element.get(), error);
  }
  std::optional<ScreenRect> extentsAt(std::size_t i) const {
    const DescentStep& s = out_.path[i];
    if (s.reads.extents) return toScreen(*s.reads.extents, s.coords.origin);
    return DesktopParts::extentsIn(s.element.get(), s.coords);
  }

  // A text leaf inside an interactive element stands for that element.
  void textLeafRule() {
    GError* error = nullptr;
    const AtspiRole role = roleAt(out_.path.size() - 1, &error);
    if (error) {
      traceError("the role", error);
      g_error_free(error);
      return;
    }
    auto editable = [&] {
      const ElementReads& r = out_.path.back().reads;
      if (r.states) return r.hasState(ATSPI_STATE_EDITABLE);
      return hasState(current(), ATSPI_STATE_EDITABLE);
    };
    if (!isTextLeaf(role, role == ATSPI_ROLE_TEXT && editable())) return;
    // Up the path the walk came by, and past its start by the tree's own parents.
    std::optional<ScreenRect> leafRect;
    try {
      leafRect = extentsAt(out_.path.size() - 1);
    } catch (const PlatformError&) {
    }
    if (!leafRect) return;
    auto onOwner = [&](std::optional<ScreenRect> rect) { return rect && textOnOwner(*leafRect, *rect); };
    GRef<AtspiAccessible> above;
    for (std::size_t reach = 1; reach <= kTextLeafReach; ++reach) {
      AtspiAccessible* ancestor = nullptr;
      const bool onPath = reach < out_.path.size();
      if (onPath) {
        ancestor = out_.path[out_.path.size() - 1 - reach].element.get();
      } else {
        AtspiAccessible* from = above ? above.get() : out_.path.front().element.get();
        GRef<AtspiAccessible> parent(atspi_accessible_get_parent(from, TracedError("the parent").out()));
        if (!parent) break;
        above = std::move(parent);
        ancestor = above.get();
      }
      const AtspiRole ancestorRole =
          onPath ? roleAt(out_.path.size() - 1 - reach, TracedError("the role").out()) : atspi_accessible_get_role(ancestor, TracedError("the role").out());
      if (ancestorRole == ATSPI_ROLE_FRAME || ancestorRole == ATSPI_ROLE_APPLICATION) break;
      if (!standsForItsText(ancestorRole)) continue;
      std::optional<ScreenRect> ownerRect;
      try {
        ownerRect = onPath ? extentsAt(out_.path.size() - 1 - reach)
                           : DesktopParts::extentsIn(ancestor, out_.path.front().coords);
      } catch (const PlatformError&) {
      }
      if (!onOwner(ownerRect)) break;
      traceWalk([&] { return "text leaf " + objectId(current()) + " stands for " + objectId(ancestor); });
      if (onPath) {
        out_.path.erase(out_.path.begin() + static_cast<std::ptrdiff_t>(out_.path.size() - reach), out_.path.end());
      } else {
        // Its own path from there: the chain follows the tree's parents.
        const Coords coords = out_.path.front().coords;
        out_.path.clear();
        out_.path.push_back({std::move(above), coords, {}});
      }
      break;
    }
  }

  const int x_, y_;
  const AppTraits traits_;
  Coords coords_;  // moves with a lost offset (see step)
  const AtspiCoordType coordType_;
  const LikelyElement* likely_;
  // The start's first children, read with the burst where the walk was told to
  // (`askStartChildren_`, the last walk's Descent::startChildrenLooked); unset until then.
  const bool askStartChildren_;
  const int startChildCount_;  // as the last walk read it; -1 not known
  std::optional<std::vector<std::optional<ChildRef>>> startChildren_;
  Descent out_;
  std::set<std::string> visited_;
  // The point queries' answers so far (see KnownAnswer), by the element asked (objectId),
  // at the origin of `knownOrigin_`: the checked descent asks none of them again.
  std::map<std::string, KnownAnswer> known_;
  WindowOrigin knownOrigin_;
  // What the burst read of the answers that its check left to the checked descent.
  std::map<std::string, ElementReads> answerReads_;
  bool managesDescendants_ = false;
  ScreenRect currentRect_;
  int level_ = 0;
  // The burst's check took the point query's answer at the current element as refused.
  bool answerRefused_ = false;
};

}  // namespace

Descent DesktopParts::descend(GRef<AtspiAccessible> start, int x, int y, const AppTraits& traits,
                              const Coords& coords, const std::vector<AtspiAccessible*>& kept,
                              const std::vector<ElementReads>& keptLasting, const LikelyElement* likely,
                              std::optional<int> startChildren) const {
  return Walk(std::move(start), x, y, traits, coords, likely, startChildren).run(kept, keptLasting);
}

}  // namespace rec
