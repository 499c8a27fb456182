#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <climits>

#include <atspi/atspi-constants.h>

#include "platform/linux/element_descent.h"
#include "platform/linux/window_rule.h"

namespace rec {
namespace {

// Root children topmost first; the point (150, 150) unless a case says otherwise.
TEST(WindowRule, TheTopmostWindowWhoseInputShapeHoldsThePointDecides) {
  auto window = [](unsigned long id, ScreenRect rect) {
    StackedWindow w;
    w.id = id;
    w.rect = rect;
    return w;
  };
  const StackedWindow app = window(1, {100, 100, 400, 300});
  const StackedWindow menu = window(2, {120, 120, 160, 200});
  StackedWindow tooltip = window(3, {140, 140, 100, 30});
  tooltip.input = std::vector<ScreenRect>{};  // takes no input
  StackedWindow outline = window(4, {97, 149, 406, 3});
  outline.ours = true;
  StackedWindow outlineWithInput = window(5, {140, 140, 30, 30});
  outlineWithInput.ours = true;  // a shape-less server: ours all the same
  StackedWindow unmapped = window(6, {0, 0, 800, 600});
  unmapped.viewable = false;
  StackedWindow ring = window(7, {130, 130, 60, 60});
  ring.input = std::vector<ScreenRect>{{130, 130, 60, 5}, {130, 185, 60, 5}};  // a frame's edges alone
  const struct {
    const char* what;
    std::vector<StackedWindow> stack;
    int x, y;
    int expected;
  } cases[] = {
      {"the application alone", {app}, 150, 150, 0},
      {"a popup above the answer's window", {menu, app}, 150, 150, 0},
      {"beside the popup, the window beneath", {menu, app}, 450, 150, 1},
      {"a tooltip without input passes the point on", {tooltip, menu, app}, 150, 150, 1},
      {"our outline passes the point on", {outline, app}, 150, 150, 1},
      {"our own windows never count, even with input", {outlineWithInput, menu, app}, 150, 150, 1},
      {"an unmapped window is no window", {unmapped, app}, 150, 150, 1},
      {"an input shape of edges holds only its edges", {ring, app}, 150, 150, 1},
      {"... and holds them", {ring, app}, 150, 132, 0},
      {"the bare root", {menu, app}, 700, 700, -1},
      {"nothing at all", {}, 1, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(windowUnderPoint(c.stack, c.x, c.y), c.expected);
  }
}

TEST(WindowRule, OwnWindowsAreKnownUntilForgotten) {
  EXPECT_FALSE(isOwnWindow(0x1234));
  noteOwnWindow(0x1234);
  EXPECT_TRUE(isOwnWindow(0x1234));
  EXPECT_TRUE(anyOwnWindow());
  forgetOwnWindow(0x1234);
  EXPECT_FALSE(isOwnWindow(0x1234));
  EXPECT_FALSE(anyOwnWindow());
}

// The reason of "no element under the pointer" names the popup, by its id, class, title
// and place, where they are known.
TEST(WindowRule, ThePopupWithoutAnElementIsNamed) {
  const struct {
    PopupFacts popup;
    const char* expected;
  } cases[] = {
      {{0x1c00007, "Firefox-esr", "", {311, 205, 120, 64}},
       "the popup window 0x1c00007 of Firefox-esr at (311, 205, 120 x 64) lies over the point, and none of its "
       "elements holds it"},
      {{0x2a, "", "Menu", {0, 0, 10, 10}},
       "the popup window 0x2a (\"Menu\") at (0, 0, 10 x 10) lies over the point, and none of its elements holds it"},
  };
  for (const auto& c : cases) EXPECT_EQ(popupWithoutElement(c.popup), c.expected);
}

}  // namespace
}  // namespace rec

namespace rec {
namespace {

// How a popup's element is found on its X window, per kind of surface.
TEST(PopupSurface, ExtentsOfThePopupsWindowAndTheOriginOfItsSubtree) {
  const ScreenRect popover{71, 64, 277, 232};
  const struct {
    const char* what;
    ScreenRect extents;
    bool windowCoords;
    ScreenRect xWindow;
    bool matches;
    WindowOrigin origin;
  } cases[] = {
      {"a GTK 3 menu in screen coordinates", {301, 301, 343, 361}, false, {301, 301, 343, 361}, true, {0, 0}},
      {"... a pixel off", {302, 301, 343, 361}, false, {301, 301, 343, 361}, true, {0, 0}},
      {"... with its own shadow", {311, 311, 323, 341}, false, {301, 301, 343, 361}, true, {0, 0}},
      {"... elsewhere", {20, 301, 343, 361}, false, {301, 301, 343, 361}, false, {0, 0}},
      {"... of another size", {301, 301, 200, 361}, false, {301, 301, 343, 361}, false, {0, 0}},
      {"a GTK 4 popover, placed in its parent's surface", {105, 6, 277, 232}, true, popover, true, {-34, 58}},
      {"... with a shadow margin", {105, 6, 257, 212}, true, popover, true, {-24, 68}},
      {"... a pane of another size", {0, 47, 355, 439}, true, popover, false, {0, 0}},
      {"unknown extents (the Java bridge)", {-1, -1, -1, -1}, false, {40, 59, 91, 81}, false, {0, 0}},
      {"no place (GTK 3's smallest integer)", {INT_MIN, INT_MIN, 1, 1}, true, popover, false, {0, 0}},
      {"an empty window", {0, 0, 0, 0}, true, {5, 5, 0, 0}, false, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PopupSurface s = popupSurface(c.extents, c.windowCoords, c.xWindow);
    EXPECT_EQ(s.matches, c.matches);
    if (!c.matches) continue;
    EXPECT_EQ(s.origin.x, c.origin.x);
    EXPECT_EQ(s.origin.y, c.origin.y);
    // A popover's own extents land on its X window, inside the margin.
    const ScreenRect onScreen = toScreen(c.extents, s.origin);
    if (c.windowCoords) {
      EXPECT_EQ(intersect(onScreen, c.xWindow), onScreen);
    }
  }
}

// The elements above a popover lie in the window that opened it: where that window's
// coordinates start.
TEST(PopupSurface, TheOriginOfTheWindowThatOpenedAPopover) {
  const ScreenRect calculator{60, 40, 365, 496};  // its frame 355 x 486 inside a 5 px shadow
  const ScreenRect tooltip{89, 49, 121, 30};
  const struct {
    const char* what;
    std::vector<ScreenRect> windows, frames;
    std::optional<WindowOrigin> origin;
  } cases[] = {
      {"the main window, inside its shadow", {calculator}, {{0, 0, 355, 486}}, WindowOrigin{65, 45}},
      {"a window that no frame fills is passed over", {tooltip, calculator}, {{0, 0, 355, 486}}, WindowOrigin{65, 45}},
      {"no frame fills any window", {tooltip}, {{0, 0, 355, 486}}, std::nullopt},
      {"a frame without extents", {calculator}, {{INT_MIN, INT_MIN, INT_MIN, INT_MIN}}, std::nullopt},
      {"no other window", {}, {{0, 0, 355, 486}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<WindowOrigin> got = openerOrigin(c.windows, c.frames);
    ASSERT_EQ(got.has_value(), c.origin.has_value());
    if (!got) continue;
    EXPECT_EQ(got->x, c.origin->x);
    EXPECT_EQ(got->y, c.origin->y);
  }
}

}  // namespace
}  // namespace rec

namespace rec {
namespace {

// A popup's own element by its role: a menu as popupSurface finds it, any other element
// only where its screen extents are the window's exactly (a panel that a browser draws as
// its menu), never by window coordinates, which give only a size.
TEST(PopupSurface, AnElementOfAnotherRoleOnlyWhereItIsTheWindowToThePixel) {
  const ScreenRect xWindow{890, 80, 302, 688};
  const struct {
    const char* what;
    AtspiRole role;
    ScreenRect extents;
    bool windowCoords;
    bool matches;
  } cases[] = {
      {"a menu with its shadow", ATSPI_ROLE_MENU, {900, 90, 282, 668}, false, true},
      {"a panel that is the window", ATSPI_ROLE_PANEL, {890, 80, 302, 688}, false, true},
      {"... a pixel off", ATSPI_ROLE_PANEL, {891, 80, 302, 688}, false, false},
      {"... inside the window's margin", ATSPI_ROLE_PANEL, {900, 90, 282, 668}, false, false},
      {"... of the window's size in window coordinates", ATSPI_ROLE_PANEL, {0, 0, 302, 688}, true, false},
      {"a list of the window's size in window coordinates", ATSPI_ROLE_LIST, {0, 0, 302, 688}, true, true},
      {"a push button with unknown extents", ATSPI_ROLE_PUSH_BUTTON, {-1, -1, -1, -1}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(popupElement(c.role, c.extents, c.windowCoords, xWindow).matches, c.matches);
  }
}

}  // namespace
}  // namespace rec

namespace rec {
namespace {

// Items of a popup menu placed from their parent's origin: the Java bridge gives a menu-bar
// menu's first item at the title (40, 40) plus its place in the popup (1, 3), while the
// popup stands below the title at (40, 59).
TEST(PopupSurface, ItemsCountedFromTheirParentsOriginMoveIntoThePopup) {
  const ScreenRect popup{40, 59, 91, 81};
  const struct {
    const char* what;
    ScreenRect owner, item;
    WindowOrigin shift;
  } cases[] = {
      {"a menu-bar menu's item, one item high", {40, 40, 37, 19}, {41, 43, 89, 19}, {0, 19}},
      {"a submenu's item, beside its title", {130, 59, 20, 19}, {131, 62, 89, 19}, {-90, 0}},
      {"an item already in its popup", {40, 40, 37, 19}, {41, 62, 89, 19}, {0, 0}},
      {"... where the shift would take it out", {40, 40, 37, 19}, {41, 130, 89, 19}, {0, 0}},
      {"an item that fits nowhere in the popup", {40, 40, 37, 19}, {41, 43, 200, 19}, {0, 0}},
      {"a parent of unknown extents", {-1, -1, -1, -1}, {41, 43, 89, 19}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowOrigin got = popupItemsOffset(popup, c.owner, c.item);
    EXPECT_EQ(got.x, c.shift.x);
    EXPECT_EQ(got.y, c.shift.y);
  }
}

}  // namespace
}  // namespace rec
