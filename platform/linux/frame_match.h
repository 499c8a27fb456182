#pragma once
#include <string>
#include <vector>

#include "platform/linux/screen_rect.h"

namespace rec {

struct FrameCandidate {
  ScreenRect rect;  // AT-SPI screen extents
  std::string name;
};

struct FrameChoice {
  int index = -1;           // into the candidates; -1 when none holds the point
  bool ownsWindow = false;  // the X window under the pointer is this frame's own
};

// AT-SPI has no z-order: among an application's showing frames that hold the pointer,
// the one that matches the top-level X window under the pointer (its geometry, with or
// without the window manager's decorations, then its name) is the one on top. An open
// combo list or menu is a window of its own that AT-SPI files under a frame: geometry
// decides, and such a window belongs to no candidate.
[[nodiscard]] FrameChoice chooseFrame(const std::vector<FrameCandidate>& frames, int x, int y,
                                      const ScreenRect& window, const std::string& windowName);

}  // namespace rec
