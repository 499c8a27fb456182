#pragma once
// Top-level accessibles and the X windows they show in.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/atspi_burst.h"
#include "platform/linux/atspi_element.h"
#include "platform/linux/atspi_values.h"
#include "platform/linux/element_descent.h"
#include "platform/linux/x11_util.h"

namespace rec {

// Frames chosen by elementUnderPointer, with the X window each was matched to, so that the
// frame reached again by the chain walk knows its window without another search.
// What an application's toolkit gives: screen or window coordinates, and which state
// says that an element is on the screen (GTK 4 marks only its windows showing).
struct AppTraits {
  bool windowCoords = false;
  AtspiStateType onScreen = ATSPI_STATE_SHOWING;
  // The toolkit answers a point query with a direct child (GTK 3 through ATK, Qt), so the
  // answer needs no check that it is one.
  bool answersWithChildren = false;
  // Whether the toolkit's own point query is asked at all (toolkitTraits says why not).
  bool pointAnswers = true;
  // A popup menu's items count from their parent's origin (toolkitTraits says whose).
  bool itemsFromOwner = false;
};

// A showing entry of an open popup under a frame, with its parent's role and its place.
struct PopupEntry {
  GRef<AtspiAccessible> item;
  AtspiRole parentRole = ATSPI_ROLE_INVALID;
  ElementPlace place;
  // Visible but not showing (GTK 2's open menus): taken only where its menu's own point
  // query answers it.
  GRef<AtspiAccessible> askMenu;
};

// The entries found for a popup window, kept while no X structure event came (`seen`).
struct PopupEntries {
  Window window = None;
  std::uint64_t seen = 0;
  std::vector<PopupEntry> entries;
};

struct FrameWindows {
  std::map<std::string, Window> byObject;
  std::map<std::string, long> pidByBusName;
  std::map<std::string, AppTraits> traitsByBusName;
  std::map<std::string, std::string> toolkitByBusName;
  // The registry's own name for the desktop, read once a connection.
  std::optional<std::string> desktopName;
  PopupEntries popupEntries;
};

struct FrameUnderPointer {
  GRef<AtspiAccessible> frame;  // null when no accessible frame holds the point
  bool ownsWindow = false;      // the X window under the pointer is the frame's own
  AppTraits traits;
  Coords coords;
  // Every showing top-level element of the application(s) of the window, where a popup
  // without an accessible of its own is looked for.
  std::vector<GRef<AtspiAccessible>> appFrames;
  // How many frames held the point, and the chosen one's screen rectangle.
  std::size_t candidates = 0;
  ScreenRect rect;
};

// One element of a walk down: the element, how it reads its extents, and what the walk
// read of it (its extents as the application gave them, in the coordinates of `coords`;
// role, name, accessible id), for the capture.
struct DescentStep {
  GRef<AtspiAccessible> element;
  Coords coords;
  ElementReads reads;
};

// The walk down: each element of `path` is a child of the one before it; the first is the
// element the walk started from, unless `fromStart` is false (a toolkit answered with an
// element from further down, whose ancestors the tree's own parents then give).
struct Descent {
  std::vector<DescentStep> path;
  bool fromStart = true;
  // The toolkit's answers to the point queries from the start, in turn: where the next
  // walk from the same start may ask its queries all at once.
  std::vector<GRef<AtspiAccessible>> answers;
  // The role and states read of the start ([0]) and of each answer ([i + 1]), where both
  // were had: the next walk from the same start takes them for the answers it takes
  // again, while the memo they are kept in lives (see pointer_cache.h).
  std::vector<ElementReads> lasting;
  // The walk looked for an answer among the start's children (see isChildOf), which were
  // this many then (-1: not known): the next walk from the same start asks for them with
  // its burst.
  std::optional<int> startChildrenLooked;
};

// Told the element that a walk is about to answer and its place on the screen, as soon
// as the walk's burst has its extents and before the walk has checked it.
using LikelyElement = std::function<void(AtspiAccessible*, const ScreenRect&)>;

struct DesktopParts {
  LinuxRuntime& runtime;
  FrameWindows& frames;

  [[nodiscard]] AutomationElement make(AtspiAccessible* owned, Kind kind, Window topWindow, int depth,
                                       Coords coords = {}, AutomationElement parent = nullptr) const;
  [[nodiscard]] AutomationElement desktop() const;
  [[nodiscard]] long pidOfApplication(AtspiAccessible* app) const;
  [[nodiscard]] AppTraits traitsOf(AtspiAccessible* app) const;
  // The toolkit's name of the application that `a` belongs to, as its root object says it.
  [[nodiscard]] std::string toolkitOf(AtspiAccessible* a) const;
  // Screen extents in the application's coordinates; nullopt without a component.
  [[nodiscard]] static std::optional<ScreenRect> extentsIn(AtspiAccessible* a, const Coords& coords);
  [[nodiscard]] static ElementPlace placeOf(AtspiAccessible* a, const AppTraits& traits,
                                            const Coords& coords, bool* managesDescendants = nullptr);
  // placeOf for a walk to the point: the extents first, and the state only of an element
  // that may hold the point (others count as not showing), which saves a round trip for
  // most children.
  [[nodiscard]] static ElementPlace placeAt(AtspiAccessible* a, const AppTraits& traits,
                                            const Coords& coords, int x, int y,
                                            bool* managesDescendants = nullptr);
  // The accessible of a popup window that no frame owns (a GTK 4 popover, a menu filed
  // under the control that opened it), among the showing elements of the application's
  // frames: the first whose extents are the window's (see popupSurface), within a bounded
  // walk that never enters tables, documents or what manages its descendants. Null when
  // none is found.
  struct PopupRoot {
    GRef<AtspiAccessible> element;
    AppTraits traits;
    Coords coords;
    // Window coordinates: those of the window that opened it, for the elements above it.
    std::optional<Coords> above;
  };
  [[nodiscard]] PopupRoot popupRoot(const FrameUnderPointer& found, const TopLevelWindow& popup) const;
  // Only among the elements that the application said it showed (ShownElements): a popup
  // that it files under no element (a Qt context menu) is found only there.
  [[nodiscard]] PopupRoot shownPopupRoot(const FrameUnderPointer& found, const TopLevelWindow& popup) const;
  bool shownPopupRoot(PopupRoot& out, AtspiAccessible* app, const FrameUnderPointer& found,
                      const TopLevelWindow& popup) const;
  // Takes `candidate` (of `role`) into `out` when its extents are the popup window's
  // (popupElement).
  bool takeAsPopupRoot(PopupRoot& out, GRef<AtspiAccessible>& candidate, AtspiRole role,
                       const FrameUnderPointer& found, const TopLevelWindow& popup) const;
  // The accessible under the point inside a popup window that has none of its own.
  // `seen`: the X structure events so far, which end what was kept of an earlier find.
  [[nodiscard]] GRef<AtspiAccessible> popupItem(const FrameUnderPointer& found, const TopLevelWindow& popup,
                                                int x, int y, std::uint64_t seen) const;
  // From `start` down to the element under the point (see element_descent.h).
  // `kept`: the answers of the last walk from the same start (Descent::answers), whose
  // point queries are then asked all at once; the walk takes only what they answer now.
  // `keptLasting`: that walk's Descent::lasting; `startChildren`: its startChildrenLooked.
  [[nodiscard]] Descent descend(GRef<AtspiAccessible> start, int x, int y, const AppTraits& traits,
                                const Coords& coords, const std::vector<AtspiAccessible*>& kept = {},
                                const std::vector<ElementReads>& keptLasting = {},
                                const LikelyElement* likely = nullptr,
                                std::optional<int> startChildren = std::nullopt) const;
  // The showing frame of the window under the pointer that holds the point.
  [[nodiscard]] FrameUnderPointer frameUnderPointer(const PointerPlace& place,
                                                    const TopLevelWindow& window) const;
  // The X window of a top-level element reached other than through the pointer.
  [[nodiscard]] Window findTopWindow(const AtspiElement& e) const;
  [[nodiscard]] Window topWindowOf(const AtspiElement& e) const;
  // Is `a` (not the desktop) a top-level element: a child of an application object?
  [[nodiscard]] bool isTopLevel(AtspiAccessible* a) const;
};

}  // namespace rec
