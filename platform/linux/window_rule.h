#pragma once
// Which top-level X window decides what may answer at the point: the topmost one whose
// input shape holds it. A window that takes no input there (a tooltip, an outline of
// ours) lets the pointer through, and our own windows never count, whatever their shape.
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/screen_rect.h"

namespace rec {

struct StackedWindow {
  unsigned long id = 0;
  ScreenRect rect;  // root coordinates
  bool viewable = true;
  // The input shape, in root coordinates; nullopt: the whole window takes input.
  std::optional<std::vector<ScreenRect>> input;
  bool ours = false;  // made by this process
};

// Index into `topFirst` (root children, topmost first) of the window that decides; -1
// over the bare root window.
[[nodiscard]] int windowUnderPoint(const std::vector<StackedWindow>& topFirst, int x, int y);

// Whether a window is one of this process's own (the outline's): such windows are passed
// over by the pointer's window (see windowUnderPoint). Any thread.
void noteOwnWindow(unsigned long id);
void forgetOwnWindow(unsigned long id);
[[nodiscard]] bool isOwnWindow(unsigned long id);
[[nodiscard]] bool anyOwnWindow();

// A popup window (a menu, a list, a popover, a tooltip) under the pointer whose own
// accessible elements were not found there: the reason "no element under the pointer"
// gives, naming the window.
struct PopupFacts {
  unsigned long id = 0;
  std::string windowClass;
  std::string name;
  ScreenRect rect;
};
[[nodiscard]] std::string popupWithoutElement(const PopupFacts& popup);

}  // namespace rec
