// The walk from a top-level element (or an open popup's item) down to the element under
// the pointer.
#include <algorithm>
#include <climits>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/linux/atspi_burst.h"
#include "platform/linux/atspi_frames.h"
#include "platform/linux/burst_check.h"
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

namespace {

constexpr unsigned kChainReads = kReadRole | kReadNames | kReadExtents;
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

Descent DesktopParts::descend(GRef<AtspiAccessible> start, int x, int y, const AppTraits& traits,
                              const Coords& startCoords, const std::vector<AtspiAccessible*>& kept,
                              const std::vector<ElementReads>& keptLasting, const LikelyElement* likely) const {
  Descent out;
  Coords coords = startCoords;
  out.path.push_back(std::move(start));
  out.coords.push_back(coords);
  out.reads.emplace_back();
  auto current = [&out] { return out.path.back().get(); };
  std::set<std::string> visited{identity(current())};
  const AtspiCoordType coordType = coordTypeOf(coords);
  bool managesDescendants = false;
  ScreenRect currentRect;
  // Takes `next` (a child of the current element, at `rect`) onto the path.
  auto step = [&](GRef<AtspiAccessible> next, ScreenRect rect, ElementReads reads) {
    const WindowOrigin shift = lostOffset(currentRect, rect);
    if (shift.x != 0 || shift.y != 0) {
      coords.origin.x += shift.x;
      coords.origin.y += shift.y;
      rect = currentRect;
    }
    visited.insert(identity(next.get()));
    out.path.push_back(std::move(next));
    out.coords.push_back(coords);
    out.reads.push_back(std::move(reads));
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

  // The toolkit's point query level by level, as fast as it answers, and then one burst
  // that reads what the checked descent would ask of every answer: where it agrees the
  // path stands, and from the first level where it does not the checked descent goes on.
  int level = 0;
  bool answerRefused = false;
  if (traits.pointAnswers) {
    std::vector<GRef<AtspiAccessible>> answers;
    bool endedWithoutAnswer = false;
    std::set<std::string> seen = visited;
    AtspiAccessible* at = current();
    bool asking = true;
    std::size_t lastingKept = 1;  // the start and the kept answers taken again
    // Where the last walk from this start went, its queries are asked all at once.
    if (!kept.empty()) {
      std::vector<AtspiAccessible*> askAt{current()};
      askAt.insert(askAt.end(), kept.begin(), kept.end());
      const std::vector<PointReply> got =
          pointBurst(askAt, x - coords.origin.x, y - coords.origin.y, coordType);
      std::vector<KeptQuery> replies;
      for (const PointReply& r : got) replies.push_back({r.ok, r.path.empty() ? std::string() : r.bus + r.path});
      std::vector<std::string> keptIds;
      for (AtspiAccessible* a : kept) keptIds.push_back(identity(a));
      const KeptVerdict verdict = checkKeptAnswers(identity(current()), keptIds, replies, kMaxDepth);
      for (std::size_t i = 0; i < verdict.taken; ++i) {
        seen.insert(keptIds[i]);
        answers.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(kept[i])));
      }
      lastingKept = verdict.taken + 1;
      if (!answers.empty()) at = answers.back().get();
      endedWithoutAnswer = verdict.then == AfterKept::ended;
      asking = verdict.then == AfterKept::askOn;
    }
    while (asking && static_cast<int>(answers.size()) < kMaxDepth) {
      GError* error = nullptr;
      GRef<AtspiAccessible> answer(atspi_component_get_accessible_at_point(
          ATSPI_COMPONENT(at), x - coords.origin.x, y - coords.origin.y, coordType, &error));
      if (error) {
        g_error_free(error);
        break;
      }
      if (!answer || !seen.insert(identity(answer.get())).second) {
        endedWithoutAnswer = true;
        break;
      }
      at = answer.get();
      answers.push_back(std::move(answer));
    }
    for (const GRef<AtspiAccessible>& a : answers)
      out.answers.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(a.get())));
    std::vector<BurstTarget> targets{{current(), {}}};
    // An answer's parent is checked where the toolkit may answer from further down.
    std::vector<unsigned> what{kChainReads | kReadStates};
    for (const GRef<AtspiAccessible>& a : answers) {
      targets.push_back({a.get(), {}});
      what.push_back(kChainReads | kReadStates | (traits.answersWithChildren ? 0u : kReadParent));
    }
    // Where the query found nothing deeper, the walk looks at the last answer's children
    // next: their count comes with the burst instead of a call after it.
    if (endedWithoutAnswer && !answers.empty()) what.back() |= kReadChildCount;
    // Of the start and the kept answers taken again their roles and states are the last
    // walk's.
    auto keptLastingOf = [&](std::size_t i) -> const ElementReads* {
      const bool had = i < lastingKept && i < keptLasting.size() && keptLasting[i].asked == kLastingReads;
      return had ? &keptLasting[i] : nullptr;
    };
    for (std::size_t i = 0; i < targets.size(); ++i)
      if (keptLastingOf(i)) what[i] &= ~kLastingReads;
    // Where the query found nothing deeper its last answer is the likely element: its
    // extents come first, and the desktop may grab its pixels while the rest arrive.
    FirstExtents firstExtents;
    const bool guess = likely && *likely && endedWithoutAnswer && !answers.empty();
    if (guess) {
      firstExtents.target = answers.size();
      AtspiAccessible* last = answers.back().get();
      firstExtents.then = [&, last](const ScreenRect& extents) { (*likely)(last, toScreen(extents, coords.origin)); };
    }
    std::vector<ElementReads> reads = readBurst(targets, what, coordType, guess ? &firstExtents : nullptr);
    for (std::size_t i = 0; i < reads.size(); ++i) {
      if (const ElementReads* memo = keptLastingOf(i)) {
        reads[i].role = memo->role;
        reads[i].states = memo->states;
        reads[i].statesFailed = false;
        reads[i].asked |= kLastingReads;
      }
      out.lasting.push_back(lasting(reads[i]));
    }
    currentRect = startFromReads(reads[0], traits, coords, &managesDescendants).rect;
    out.reads[0] = reads[0];
    std::vector<AnswerCheck> checks;
    std::vector<bool> manage(answers.size(), false);
    ScreenRect above = currentRect;
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const ElementReads& r = reads[i + 1];
      AnswerCheck check;
      check.extentsRead = r.extents.has_value();
      if (check.extentsRead) {
        bool manages = false;
        check.place = placeFromReads(r, traits, coords, x, y, &manages);
        manage[i] = manages;
        check.shift = lostOffset(above, check.place.rect);
        above = check.place.rect;
        const bool parentManages = i == 0 ? managesDescendants : manage[i - 1];
        check.mayBePaintedOver = traits.answersWithChildren && !parentManages &&
                                 mayBePaintedOver(check.place.rect, x, y);
      }
      if (!traits.answersWithChildren) {
        AtspiAccessible* parent = i == 0 ? current() : answers[i - 1].get();
        check.parentMatches = r.parentPath && !r.parentPath->empty() && *r.parentPath == pathOf(parent) &&
                              *r.parentBus == busNameOf(parent);
      }
      checks.push_back(check);
      if (!check.extentsRead) break;
    }
    const BurstVerdict verdict = checkAnswers(checks, endedWithoutAnswer, x, y);
    for (std::size_t i = 0; i < verdict.accepted; ++i) {
      step(std::move(answers[i]), checks[i].place.rect, std::move(reads[i + 1]));
      managesDescendants = manage[i];
    }
    level = static_cast<int>(verdict.accepted);
    answerRefused = verdict.answerRefused;
  } else {
    currentRect = placeOf(current(), traits, coords, &managesDescendants).rect;
  }

  for (; level < kMaxDepth; ++level) {
    // An element whose extents a burst read has a component; libatspi would ask again.
    if (!out.reads.back().extents && !GRef<AtspiComponent>(atspi_accessible_get_component_iface(current())))
      break;
    const std::optional<int> knownCount = out.reads.back().childCount;
    GError* pointError = nullptr;
    GRef<AtspiAccessible> answer;
    if (traits.pointAnswers && !std::exchange(answerRefused, false))
      answer.reset(atspi_component_get_accessible_at_point(
          ATSPI_COMPONENT(current()), x - coords.origin.x, y - coords.origin.y, coordType, &pointError));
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
          out.reads.clear();
          out.fromStart = false;
        }
        step(std::move(answer), place.rect, {});
        managesDescendants = manages;
        continue;
      }
    }
    // Else the children's own extents decide.
    const int count = knownCount ? *knownCount : atspi_accessible_get_child_count(current(), nullptr);
    const int scanned = std::min(count, managesDescendants ? kMaxManagedChildren : kMaxChildren);
    std::vector<GRef<AtspiAccessible>> children(static_cast<std::size_t>(std::max(scanned, 0)));
    std::vector<ElementPlace> places(children.size(), ElementPlace{{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, false});
    std::vector<bool> manage(children.size(), false);
    std::vector<ElementReads> childReads(children.size());
    // One child at a time, as libatspi asks.
    // A child that cannot be had as an object (its application went away meanwhile) has
    // no place, whatever a burst read of it said.
    auto placeOne = [&](std::size_t i) {
      children[i].reset(atspi_accessible_get_child_at_index(current(), static_cast<int>(i), nullptr));
      places[i] = ElementPlace{{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, false};
      bool manages = false;
      if (children[i] && !visited.count(identity(children[i].get())))
        places[i] = placeAt(children[i].get(), traits, coords, x, y, &manages);
      manage[i] = manages;
    };
    // Every child's extents in one burst, then the states of those that may hold the
    // point in another; a child the bursts cannot place is asked one call at a time.
    std::vector<bool> known(children.size(), false);
    std::vector<std::optional<ChildRef>> refs;
    if (children.size() > 1) {
      refs = childrenBurst(current(), scanned);
      const std::string bus = busNameOf(current());
      std::vector<BurstTarget> targets;
      std::vector<std::size_t> at;
      for (std::size_t i = 0; i < refs.size(); ++i) {
        if (!refs[i] || refs[i]->bus != bus) continue;
        known[i] = true;
        if (visited.count(refs[i]->bus + refs[i]->path)) continue;
        targets.push_back({current(), refs[i]->path});
        at.push_back(i);
      }
      std::vector<ElementReads> reads = readBurst(targets, std::vector<unsigned>(targets.size(), kReadExtents), coordType);
      std::vector<BurstTarget> mayHold;
      std::vector<std::size_t> mayHoldAt;
      for (std::size_t k = 0; k < at.size(); ++k) {
        const std::size_t i = at[k];
        if (!reads[k].extents) {
          known[i] = false;  // no component, or the call failed: libatspi's reads decide
          continue;
        }
        childReads[i] = reads[k];
        const ScreenRect rect = toScreen(*reads[k].extents, coords.origin);
        places[i].rect = rect;
        if (hasPlace(rect) && !rect.contains(x, y)) continue;
        mayHold.push_back(targets[k]);
        mayHoldAt.push_back(i);
      }
      // With what the capture and the next level read of the one that is taken.
      std::vector<ElementReads> states =
          readBurst(mayHold, std::vector<unsigned>(mayHold.size(), kReadStates | kReadRole | kReadNames | kReadChildCount), coordType);
      for (std::size_t k = 0; k < mayHoldAt.size(); ++k) {
        const std::size_t i = mayHoldAt[k];
        ElementReads extents = std::move(childReads[i]);
        childReads[i] = std::move(states[k]);
        childReads[i].asked |= extents.asked;
        childReads[i].extents = extents.extents;
        bool manages = false;
        places[i] = placeFromReads(childReads[i], traits, coords, x, y, &manages);
        manage[i] = manages;
      }
    }
    for (std::size_t i = 0; i < children.size(); ++i)
      if (!known[i]) placeOne(i);
    int chosen = chooseChild(places, x, y);
    if (chosen >= 0) {
      const auto index = static_cast<std::size_t>(chosen);
      if (!children[index]) {
        children[index].reset(atspi_accessible_get_child_at_index(current(), chosen, nullptr));
        // The tree changed between the bursts and now: this level one call at a time.
        if (!children[index] || identity(children[index].get()) != refs[index]->bus + refs[index]->path) {
          for (std::size_t i = 0; i < children.size(); ++i) placeOne(i);
          std::fill(childReads.begin(), childReads.end(), ElementReads{});
          chosen = chooseChild(places, x, y);
        }
      }
    }
    if (chosen < 0) {
      if (children.empty()) break;  // a leaf: no child for the point to pass through
      // Only the children that throughChild looks at need to be objects.
      const bool tabs = atspi_accessible_get_role(current(), nullptr) == ATSPI_ROLE_PAGE_TAB_LIST;
      for (std::size_t i = 0; i < children.size(); ++i)
        if (!children[i] && known[i] && childReads[i].extents) {
          const bool bare = !hasPlace(places[i].rect) && places[i].showing;
          if (bare || (tabs && hasPlace(places[i].rect)))
            children[i].reset(atspi_accessible_get_child_at_index(current(), static_cast<int>(i), nullptr));
        }
      auto [tab, page] = throughChild(current(), children, places, traits, coords, x, y);
      if (!page || visited.count(identity(page.get()))) break;
      const ScreenRect pageRect = placeOf(page.get(), traits, coords).rect;
      visited.insert(identity(tab.get()));
      out.path.push_back(std::move(tab));
      out.coords.push_back(coords);
      out.reads.emplace_back();
      step(std::move(page), pageRect, {});
      managesDescendants = false;
      continue;
    }
    const auto index = static_cast<std::size_t>(chosen);
    step(std::move(children[index]), places[index].rect, std::move(childReads[index]));
    managesDescendants = manage[index];
  }

  // What the capture reads of each element of the path, for those the walk did not read.
  {
    std::vector<BurstTarget> targets;
    std::vector<unsigned> what;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < out.path.size(); ++i) {
      const ElementReads& r = out.reads[i];
      const unsigned missing = kChainReads & ~r.asked;
      if (!missing) continue;
      targets.push_back({out.path[i].get(), {}});
      what.push_back(missing);
      at.push_back(i);
    }
    if (!targets.empty()) {
      std::vector<ElementReads> reads = readBurst(targets, what, coordType);
      for (std::size_t k = 0; k < at.size(); ++k) {
        ElementReads& r = out.reads[at[k]];
        r.asked |= what[k];
        if (what[k] & kReadRole) r.role = reads[k].role;
        if (what[k] & kReadNames) {
          r.name = reads[k].name;
          r.accessibleId = reads[k].accessibleId;
        }
        if (what[k] & kReadExtents) {
          r.extents = reads[k].extents;
          r.extentsFailed = reads[k].extentsFailed;
        }
      }
    }
  }
  // The path's own reads where there are some, else libatspi's.
  auto roleAt = [&](std::size_t i, GError** error) {
    if (out.reads[i].role) return *out.reads[i].role;
    return atspi_accessible_get_role(out.path[i].get(), error);
  };
  auto extentsAt = [&](std::size_t i) -> std::optional<ScreenRect> {
    if (out.reads[i].extents) return toScreen(*out.reads[i].extents, out.coords[i].origin);
    return extentsIn(out.path[i].get(), out.coords[i]);
  };

  // A text leaf inside an interactive element stands for that element.
  GError* error = nullptr;
  const AtspiRole role = roleAt(out.path.size() - 1, &error);
  if (error) {
    g_error_free(error);
    return out;
  }
  auto editable = [&] {
    const ElementReads& r = out.reads.back();
    if (r.states) return r.hasState(ATSPI_STATE_EDITABLE);
    return hasState(current(), ATSPI_STATE_EDITABLE);
  };
  if (!isTextLeaf(role, role == ATSPI_ROLE_TEXT && editable()))
    return out;
  // Up the path the walk came by, and past its start by the tree's own parents.
  std::optional<ScreenRect> leafRect;
  try {
    leafRect = extentsAt(out.path.size() - 1);
  } catch (const PlatformError&) {
  }
  if (!leafRect) return out;
  auto onOwner = [&](std::optional<ScreenRect> rect) { return rect && textOnOwner(*leafRect, *rect); };
  GRef<AtspiAccessible> above;
  for (std::size_t reach = 1; reach <= kTextLeafReach; ++reach) {
    AtspiAccessible* ancestor = nullptr;
    const bool onPath = reach < out.path.size();
    if (onPath) {
      ancestor = out.path[out.path.size() - 1 - reach].get();
    } else {
      AtspiAccessible* from = above ? above.get() : out.path.front().get();
      GRef<AtspiAccessible> parent(atspi_accessible_get_parent(from, nullptr));
      if (!parent) break;
      above = std::move(parent);
      ancestor = above.get();
    }
    const AtspiRole ancestorRole =
        onPath ? roleAt(out.path.size() - 1 - reach, nullptr) : atspi_accessible_get_role(ancestor, nullptr);
    if (ancestorRole == ATSPI_ROLE_FRAME || ancestorRole == ATSPI_ROLE_APPLICATION) break;
    if (!standsForItsText(ancestorRole)) continue;
    std::optional<ScreenRect> ownerRect;
    try {
      ownerRect = onPath ? extentsAt(out.path.size() - 1 - reach) : extentsIn(ancestor, out.coords.front());
    } catch (const PlatformError&) {
    }
    if (!onOwner(ownerRect)) break;
    if (onPath) {
      const auto keep = static_cast<std::ptrdiff_t>(out.path.size() - reach);
      out.path.erase(out.path.begin() + keep, out.path.end());
      out.coords.erase(out.coords.begin() + keep, out.coords.end());
      out.reads.erase(out.reads.begin() + keep, out.reads.end());
    } else {
      // Its own path from there: the chain follows the tree's parents.
      const Coords coords = out.coords.front();
      out.path.clear();
      out.coords.clear();
      out.reads.clear();
      out.path.push_back(std::move(above));
      out.coords.push_back(coords);
      out.reads.emplace_back();
    }
    break;
  }
  return out;
}

}  // namespace rec
