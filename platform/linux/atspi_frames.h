#pragma once
// Top-level accessibles and the X windows they show in.
#include <map>
#include <string>

#include "platform/linux/atspi_element.h"
#include "platform/linux/atspi_values.h"
#include "platform/linux/x11_util.h"

namespace rec {

// Frames chosen by elementUnderPointer, with the X window each was matched to, so that the
// frame reached again by the chain walk knows its window without another search.
struct FrameWindows {
  std::map<std::string, Window> byObject;
  std::map<std::string, long> pidByBusName;
};

struct FrameUnderPointer {
  GRef<AtspiAccessible> frame;  // null when no accessible frame holds the point
  bool ownsWindow = false;      // the X window under the pointer is the frame's own
};

struct DesktopParts {
  LinuxRuntime& runtime;
  FrameWindows& frames;

  [[nodiscard]] AutomationElement make(AtspiAccessible* owned, Kind kind, Window topWindow, int depth) const;
  [[nodiscard]] AutomationElement desktop() const;
  [[nodiscard]] long pidOfApplication(AtspiAccessible* app) const;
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
