#pragma once
// The element type of the AT-SPI desktop.
#include <X11/Xlib.h>
#include <atspi/atspi.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop_automation.h"
#include "platform/linux/atspi_burst.h"
#include "platform/linux/element_descent.h"
#include "platform/linux/linux_runtime.h"
#include "platform/linux/screen_rect.h"

namespace rec {

enum class Kind { desktop, topLevel, inner };

// How an application's extents read: in screen coordinates, or (a toolkit that offers
// only those) relative to its window, whose client area starts at `origin` on the screen;
// in screen coordinates `origin` is a shift that a toolkit lost on the way (see
// lostOffset).
struct Coords {
  bool window = false;
  WindowOrigin origin;
};

// Where a popup that counts its extents from a window of its own (a GTK 4 popover) ends
// on the way up: its own accessible (objectId), above which the elements lie in the
// window that opened it and read by `above`.
struct PopupBoundary {
  std::string top;
  Coords above;
};

// A chain longer than this comes from a broken tree (a cycle), not from a real window.
constexpr int kMaxDepth = 256;

// The confirmed steps of a way up read in one burst (see climb_memo.h), from the parent up.
struct ClimbPlan {
  struct Step {
    SinkRef object;
    ElementReads reads;
  };
  std::vector<Step> steps;
  // Read with them: what the last step names as its parent (the application, mostly),
  // where the last step names it still.
  std::string tailPath;
  std::optional<ElementReads> tail;
};

class AtspiElement final : public ElementHandle {
 public:
  AtspiElement(std::shared_ptr<ReleaseSink> sink, AtspiAccessible* owned, Kind kind,
               Window topWindow, int depth, Coords coords = {}, AutomationElement parent = nullptr)
      : accessible(owned), kind(kind), topWindow(topWindow), depth(depth), coords(coords),
        parent(std::move(parent)), connection(sink->connection()), sink_(std::move(sink)) {
    busName = busNameOf(owned);
    path = pathOf(owned);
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
  const Coords coords;
  // The parent the walk down came through, when known: the chain then leads back the
  // way that walk came, to the top-level element whose window it found.
  const AutomationElement parent;
  // The accessibility bus connection it came through (ReleaseSink::connection). Once the
  // runtime has connected again it is of a bus that has gone: its bus name may belong to
  // another application now, and libatspi's objects behind it are disposed. The desktop
  // stays the desktop (asked through today's desktop object).
  const std::uint64_t connection;
  [[nodiscard]] bool stale() const { return kind != Kind::desktop && connection != sink_->connection(); }
  // The identity (objectId), as it was: libatspi may dispose the object meanwhile.
  std::string busName;
  std::string path;
  // Read once: a capture asks for it several times, and each read is a round trip.
  mutable std::optional<AtspiRole> role;
  mutable std::optional<std::string> name;
  mutable std::optional<std::string> accessibleId;
  // A burst read of the accessible id was refused (ElementReads::accessibleIdRefused).
  mutable bool accessibleIdRefused = false;
  mutable std::optional<std::string> windowClass;  // of a top-level element's X window
  // Set on the elements of a popover up to its own accessible.
  mutable std::shared_ptr<const PopupBoundary> boundary;
  // What a walk up by the tree's parents read ahead of this element's parent (at
  // `aheadPath`), so that the next step up asks for no more than the parent itself.
  mutable std::string aheadPath;
  mutable std::optional<ElementReads> ahead;
  // The parent's path as the application named it when the element was read (a walk's
  // burst): only a guess, which the step up checks against libatspi's parent.
  mutable std::string namedParentPath;
  // The way up that one burst read (see climb_memo.h), and the step of it that is this
  // element's parent.
  mutable std::shared_ptr<const ClimbPlan> plan;
  mutable std::size_t planAt = 0;
  // The extents as read in one poll (`extentsPoll`), shortly before: the capture's image,
  // its rectangle and the kept answer ask for them within milliseconds of each other.
  mutable std::optional<ScreenRect> extents;
  mutable std::uint64_t extentsPoll = 0;
  mutable std::chrono::steady_clock::time_point extentsRead{};

 private:
  std::shared_ptr<ReleaseSink> sink_;
};

inline const AtspiElement& element(const AutomationElement& e) {
  auto* ours = dynamic_cast<const AtspiElement*>(e.get());
  if (!ours) throw PlatformError("not an element of this desktop");
  if (ours->stale()) throw PlatformError("the element was of an accessibility bus that has gone");
  // With the X server the session ended: libatspi would wait for a bus that no one
  // starts again (minutes), so nothing is asked.
  if (displayLost()) throw PlatformError(std::string(kDisplayGone) + ": the desktop is not asked");
  return *ours;
}

}  // namespace rec
