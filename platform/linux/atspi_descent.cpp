// The walk from a top-level element (or an open popup's item) down to the element under
// the pointer.
#include <algorithm>
#include <climits>
#include <optional>
#include <set>
#include <string>

#include "platform/linux/atspi_frames.h"
#include "platform/linux/element_descent.h"

namespace rec {
namespace {

std::string identity(AtspiAccessible* a) {
  AtspiObject* o = ATSPI_OBJECT(a);
  return std::string(o->app && o->app->bus_name ? o->app->bus_name : "") + (o->path ? o->path : "");
}

// Items of an open menu or list that a toolkit files under the control that opened it.
const AtspiRole kPopupRoles[] = {
    ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_CHECK_MENU_ITEM, ATSPI_ROLE_RADIO_MENU_ITEM,
    ATSPI_ROLE_TEAROFF_MENU_ITEM, ATSPI_ROLE_MENU, ATSPI_ROLE_POPUP_MENU,
    ATSPI_ROLE_LIST_ITEM, ATSPI_ROLE_SEPARATOR,
};

struct MatchRuleUnref {
  void operator()(AtspiMatchRule* rule) const noexcept { g_object_unref(rule); }
};

// One round trip for the showing items of every open popup under `frame`; empty when
// the toolkit has no collection interface.
std::vector<GRef<AtspiAccessible>> showingPopupItems(AtspiAccessible* frame) {
  std::vector<GRef<AtspiAccessible>> out;
  GRef<AtspiCollection> collection(atspi_accessible_get_collection_iface(frame));
  if (!collection) return out;
  GRef<AtspiStateSet> states(atspi_state_set_new(nullptr));
  atspi_state_set_add(states.get(), ATSPI_STATE_SHOWING);
  GArray* roles = g_array_new(FALSE, FALSE, sizeof(AtspiRole));
  for (AtspiRole role : kPopupRoles) g_array_append_val(roles, role);
  std::unique_ptr<AtspiMatchRule, MatchRuleUnref> rule(atspi_match_rule_new(
      states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, roles,
      ATSPI_Collection_MATCH_ANY, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
  g_array_unref(roles);
  GError* error = nullptr;
  GArray* matches = atspi_collection_get_matches(collection.get(), rule.get(),
                                                 ATSPI_Collection_SORT_ORDER_CANONICAL,
                                                 kMaxChildren, TRUE, &error);
  if (error) {
    g_error_free(error);
    return out;
  }
  if (!matches) return out;
  for (guint i = 0; i < matches->len; ++i)
    out.emplace_back(g_array_index(matches, AtspiAccessible*, i));  // takes the reference
  g_array_unref(matches);
  return out;
}

// When no child holds the point: a child that the point passes through, with its child
// that holds it. A notebook files each page under its tab, whose extents are the tab's
// alone; GTK 4 gives a stack's page no extents at all.
std::pair<GRef<AtspiAccessible>, GRef<AtspiAccessible>> throughChild(
    AtspiAccessible* parent, const std::vector<GRef<AtspiAccessible>>& children,
    const std::vector<ElementPlace>& places, const AppTraits& traits, const Coords& coords, int x, int y) {
  const bool tabs = atspi_accessible_get_role(parent, nullptr) == ATSPI_ROLE_PAGE_TAB_LIST;
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!children[i]) continue;
    AtspiAccessible* child = children[i].get();
    // A showing child without a place has no component; a tab list's children are tabs.
    const bool bare = !hasPlace(places[i].rect) && places[i].showing;
    const bool tab = !bare && tabs && hasPlace(places[i].rect) &&
                     atspi_accessible_get_role(child, nullptr) == ATSPI_ROLE_PAGE_TAB &&
                     hasState(child, traits.onScreen);
    if (!tab && !bare) continue;
    const int count = std::min(atspi_accessible_get_child_count(child, nullptr), tab ? 4 : kMaxManagedChildren);
    std::vector<GRef<AtspiAccessible>> inner;
    std::vector<ElementPlace> innerPlaces;
    for (int j = 0; j < count; ++j) {
      GRef<AtspiAccessible> grandchild(atspi_accessible_get_child_at_index(child, j, nullptr));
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
bool isChildOf(AtspiAccessible* a, AtspiAccessible* parent) {
  const int count = atspi_accessible_get_child_count(parent, nullptr);
  for (int i = 0; i < count && i < 32; ++i) {
    GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(parent, i, nullptr));
    if (child && sameObject(child.get(), a)) return true;
  }
  return false;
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
    const int count = std::min(atspi_accessible_get_child_count(node, nullptr), 64);
    for (int j = 0; j < count; ++j) {
      GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, j, nullptr));
      if (!child) continue;
      const AtspiRole role = atspi_accessible_get_role(child.get(), nullptr);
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

GRef<AtspiAccessible> DesktopParts::popupItem(const FrameUnderPointer& found,
                                              const TopLevelWindow& popup, int x, int y) const {
  const ScreenRect window{popup.x, popup.y, popup.width, popup.height};
  for (const GRef<AtspiAccessible>& frame : found.appFrames) {
    GRef<AtspiCollection> collection(atspi_accessible_get_collection_iface(frame.get()));
    if (!collection) {
      if (GRef<AtspiAccessible> menu = openMenuUnder(frame.get(), window, x, y)) return menu;
      continue;
    }
    std::vector<GRef<AtspiAccessible>> items = showingPopupItems(frame.get());
    std::vector<ElementPlace> places;
    places.reserve(items.size());
    const AppTraits traits;  // toolkits with a collection give screen coordinates
    for (const GRef<AtspiAccessible>& item : items) places.push_back(placeOf(item.get(), traits, {}));
    // What lies inside the popup's window but is no entry of it (a menu bar's titles, the
    // frame's own separators under the popup) is passed over.
    for (int tries = 0; tries < 8; ++tries) {
      const int chosen = choosePopupItem(places, window, x, y);
      if (chosen < 0) break;
      const auto index = static_cast<std::size_t>(chosen);
      AtspiAccessible* item = items[index].get();
      GRef<AtspiAccessible> parent(atspi_accessible_get_parent(item, nullptr));
      if (parent && isPopupEntry(atspi_accessible_get_role(item, nullptr),
                                 atspi_accessible_get_role(parent.get(), nullptr)))
        return std::move(items[index]);
      places[index].showing = false;
    }
  }
  return nullptr;
}

Descent DesktopParts::descend(GRef<AtspiAccessible> start, int x, int y, const AppTraits& traits,
                              const Coords& startCoords) const {
  Descent out;
  Coords coords = startCoords;
  out.path.push_back(std::move(start));
  out.coords.push_back(coords);
  auto current = [&out] { return out.path.back().get(); };
  std::set<std::string> visited{identity(current())};
  const AtspiCoordType coordType = coords.window ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN;
  bool managesDescendants = false;
  ScreenRect currentRect = placeOf(current(), traits, coords, &managesDescendants).rect;
  // Takes `next` (a child of the current element, at `rect`) onto the path.
  auto step = [&](GRef<AtspiAccessible> next, ScreenRect rect) {
    const WindowOrigin shift = lostOffset(currentRect, rect);
    if (shift.x != 0 || shift.y != 0) {
      coords.origin.x += shift.x;
      coords.origin.y += shift.y;
      rect = currentRect;
    }
    visited.insert(identity(next.get()));
    out.path.push_back(std::move(next));
    out.coords.push_back(coords);
    currentRect = rect;
  };
  // The later sibling of the toolkit's answer that is painted over it at the point (an
  // overlay scroll bar), by chooseChild over the answer and its later siblings; null when
  // the answer stands, else that sibling, with its place and state in the references.
  auto paintedOver = [&](AtspiAccessible* answer, ElementPlace& place, bool& manages) -> GRef<AtspiAccessible> {
    const int index = atspi_accessible_get_index_in_parent(answer, nullptr);
    if (index < 0) return nullptr;
    const int count = std::min(atspi_accessible_get_child_count(current(), nullptr), kMaxChildren);
    if (index + 1 >= count) return nullptr;
    std::vector<ElementPlace> places;
    std::vector<GRef<AtspiAccessible>> later;
    std::vector<bool> manage;
    places.push_back(place);
    later.emplace_back();
    manage.push_back(manages);
    for (int i = index + 1; i < count; ++i) {
      GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(current(), i, nullptr));
      bool childManages = false;
      ElementPlace childPlace;
      childPlace.rect = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
      if (child && !visited.count(identity(child.get())))
        childPlace = placeAt(child.get(), traits, coords, x, y, &childManages);
      places.push_back(childPlace);
      later.push_back(std::move(child));
      manage.push_back(childManages);
    }
    const int chosen = chooseChild(places, x, y);
    if (chosen <= 0) return nullptr;
    const auto i = static_cast<std::size_t>(chosen);
    place = places[i];
    manages = manage[i];
    return std::move(later[i]);
  };
  for (int level = 0; level < kMaxDepth; ++level) {
    GRef<AtspiComponent> component(atspi_accessible_get_component_iface(current()));
    if (!component) break;
    GError* pointError = nullptr;
    GRef<AtspiAccessible> answer;
    if (traits.pointAnswers)
      answer.reset(atspi_component_get_accessible_at_point(
          component.get(), x - coords.origin.x, y - coords.origin.y, coordType, &pointError));
    if (pointError) {
      g_error_free(pointError);
      answer.reset();
    }
    // The toolkit's answer, when it is deeper (new on this walk), on the screen and holds
    // the point.
    if (answer && !visited.count(identity(answer.get()))) {
      bool manages = false;
      ElementPlace place = placeAt(answer.get(), traits, coords, x, y, &manages);
      if (answerHolds(place, x, y)) {
        if (traits.answersWithChildren && !managesDescendants && mayBePaintedOver(place.rect, x, y)) {
          if (GRef<AtspiAccessible> over = paintedOver(answer.get(), place, manages)) answer = std::move(over);
        }
        // An answer from further down than a child starts a path of its own, whose
        // chain the tree's parents give.
        GRef<AtspiAccessible> parent;
        if (!traits.answersWithChildren) {
          GError* error = nullptr;
          parent.reset(atspi_accessible_get_parent(answer.get(), &error));
          if (error) g_error_free(error);
        }
        if (!traits.answersWithChildren && (!parent || !sameObject(parent.get(), current())) &&
            !isChildOf(answer.get(), current())) {
          out.path.clear();
          out.coords.clear();
          out.fromStart = false;
        }
        step(std::move(answer), place.rect);
        managesDescendants = manages;
        continue;
      }
    }
    // Else the children's own extents decide.
    const int count = atspi_accessible_get_child_count(current(), nullptr);
    const int scanned = std::min(count, managesDescendants ? kMaxManagedChildren : kMaxChildren);
    std::vector<GRef<AtspiAccessible>> children;
    std::vector<ElementPlace> places;
    std::vector<bool> manage;
    for (int i = 0; i < scanned; ++i) {
      GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(current(), i, nullptr));
      bool manages = false;
      ElementPlace place;
      place.rect = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
      if (child && !visited.count(identity(child.get())))
        place = placeAt(child.get(), traits, coords, x, y, &manages);
      children.push_back(std::move(child));
      places.push_back(place);
      manage.push_back(manages);
    }
    int chosen = chooseChild(places, x, y);
    if (chosen < 0) {
      auto [tab, page] = throughChild(current(), children, places, traits, coords, x, y);
      if (!page || visited.count(identity(page.get()))) break;
      const ScreenRect pageRect = placeOf(page.get(), traits, coords).rect;
      visited.insert(identity(tab.get()));
      out.path.push_back(std::move(tab));
      out.coords.push_back(coords);
      step(std::move(page), pageRect);
      managesDescendants = false;
      continue;
    }
    const auto index = static_cast<std::size_t>(chosen);
    step(std::move(children[index]), places[index].rect);
    managesDescendants = manage[index];
  }

  // A text leaf inside an interactive element stands for that element.
  GError* error = nullptr;
  const AtspiRole role = atspi_accessible_get_role(current(), &error);
  if (error) {
    g_error_free(error);
    return out;
  }
  if (!isTextLeaf(role, role == ATSPI_ROLE_TEXT && hasState(current(), ATSPI_STATE_EDITABLE)))
    return out;
  // Up the path the walk came by, and past its start by the tree's own parents.
  std::optional<ScreenRect> leafRect;
  try {
    leafRect = extentsIn(current(), out.coords.back());
  } catch (const PlatformError&) {
  }
  if (!leafRect) return out;
  auto onOwner = [&](AtspiAccessible* owner, const Coords& ownerCoords) {
    try {
      auto rect = extentsIn(owner, ownerCoords);
      return rect && textOnOwner(*leafRect, *rect);
    } catch (const PlatformError&) {
      return false;
    }
  };
  GRef<AtspiAccessible> above;
  for (std::size_t reach = 1; reach <= kTextLeafReach; ++reach) {
    AtspiAccessible* ancestor = nullptr;
    if (reach < out.path.size()) {
      ancestor = out.path[out.path.size() - 1 - reach].get();
    } else {
      AtspiAccessible* from = above ? above.get() : out.path.front().get();
      GRef<AtspiAccessible> parent(atspi_accessible_get_parent(from, nullptr));
      if (!parent) break;
      above = std::move(parent);
      ancestor = above.get();
    }
    const AtspiRole ancestorRole = atspi_accessible_get_role(ancestor, nullptr);
    if (ancestorRole == ATSPI_ROLE_FRAME || ancestorRole == ATSPI_ROLE_APPLICATION) break;
    if (!standsForItsText(ancestorRole)) continue;
    const Coords& ownerCoords =
        reach < out.path.size() ? out.coords[out.coords.size() - 1 - reach] : out.coords.front();
    if (!onOwner(ancestor, ownerCoords)) break;
    if (reach < out.path.size()) {
      out.path.resize(out.path.size() - reach);
      out.coords.resize(out.path.size());
    } else {
      // Its own path from there: the chain follows the tree's parents.
      const Coords coords = out.coords.front();
      out.path.clear();
      out.coords.clear();
      out.path.push_back(std::move(above));
      out.coords.push_back(coords);
      out.fromStart = false;
    }
    break;
  }
  return out;
}

}  // namespace rec
