#include "platform/linux/element_descent.h"

#include <cstdlib>

#include <atspi/atspi-constants.h>

namespace rec {

ToolkitTraits toolkitTraits(std::string_view toolkit, std::string_view version) {
  ToolkitTraits traits;
  if (toolkit == "GTK" && version.substr(0, 2) == "4.") {
    traits.windowCoords = true;
    traits.visibleForShowing = true;
  }
  traits.answersWithChildren = toolkit == "gtk" || toolkit == "Qt";
  traits.pointAnswers = toolkit != "Qt";
  traits.itemsFromOwner = toolkit == "J2SE-access-bridge";
  return traits;
}
namespace {

// Shadows that toolkits draw around their windows are a few dozen pixels at most.
constexpr int kMaxShadow = 64;

long long area(const ScreenRect& r) { return static_cast<long long>(r.width) * r.height; }

bool holds(const ElementPlace& place, int x, int y) {
  return place.showing && hasPlace(place.rect) && !place.rect.empty() && place.rect.contains(x, y);
}

}  // namespace

bool answerHolds(const ElementPlace& answer, int x, int y) { return holds(answer, x, y); }

int chooseChild(const std::vector<ElementPlace>& children, int x, int y) {
  int best = -1;
  for (std::size_t i = children.size(); i-- > 0;)
    if (holds(children[i], x, y)) {
      best = static_cast<int>(i);
      break;
    }
  if (best < 0) return best;
  // A sibling that lies wholly within the last one is drawn over it (a background panel
  // filed after its content): the smallest such.
  const ScreenRect last = children[static_cast<std::size_t>(best)].rect;
  for (std::size_t i = 0; i + 1 < children.size(); ++i) {
    const ScreenRect& r = children[i].rect;
    if (static_cast<int>(i) == best || !holds(children[i], x, y)) continue;
    if (intersect(r, last) == r && area(r) < area(children[static_cast<std::size_t>(best)].rect))
      best = static_cast<int>(i);
  }
  return best;
}

bool mayBePaintedOver(const ScreenRect& answer, int x, int y) {
  if (!hasPlace(answer) || answer.empty() || !answer.contains(x, y)) return false;
  // A control that is itself no wider (or higher) than three bands carries no scroll bar.
  const bool right = answer.width >= 3 * kOverlayBand && answer.x + answer.width - x <= kOverlayBand;
  const bool bottom = answer.height >= 3 * kOverlayBand && answer.y + answer.height - y <= kOverlayBand;
  return right || bottom;
}

int choosePopupItem(const std::vector<ElementPlace>& items, const ScreenRect& popup, int x, int y) {
  std::vector<ElementPlace> inside = items;
  for (ElementPlace& item : inside) {
    // An entry may stick out to the right or below (Qt's list items are as wide as the
    // list's widest), never start outside: the point must be on its part in the popup.
    if (!hasPlace(item.rect) || !popup.contains(item.rect.x, item.rect.y)) {
      item.showing = false;
      continue;
    }
    item.rect = intersect(item.rect, popup);
  }
  return chooseChild(inside, x, y);
}

bool isPopupEntry(int role, int parentRole) {
  const auto parent = static_cast<AtspiRole>(parentRole);
  if (parent == ATSPI_ROLE_MENU_BAR) return false;
  switch (static_cast<AtspiRole>(role)) {
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU:
      return true;
    case ATSPI_ROLE_LIST_ITEM:
      if (parent == ATSPI_ROLE_LIST || parent == ATSPI_ROLE_LIST_BOX || parent == ATSPI_ROLE_COMBO_BOX) return true;
      break;
    default:
      break;
  }
  return parent == ATSPI_ROLE_MENU || parent == ATSPI_ROLE_POPUP_MENU;
}

bool isTextLeaf(int role, bool editable) {
  switch (static_cast<AtspiRole>(role)) {
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_ICON:
    case ATSPI_ROLE_IMAGE:
      return true;
    case ATSPI_ROLE_TEXT:
      return !editable;
    default:
      return false;
  }
}

bool standsForItsText(int role) {
  switch (static_cast<AtspiRole>(role)) {
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
    case ATSPI_ROLE_LINK:
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_PAGE_TAB:
    case ATSPI_ROLE_MENU:
      return true;
    default:
      return false;
  }
}

bool textOnOwner(const ScreenRect& leaf, const ScreenRect& owner) {
  if (!hasPlace(leaf) || !hasPlace(owner) || leaf.empty()) return false;
  return owner.contains(leaf.x + leaf.width / 2, leaf.y + leaf.height / 2);
}

ScreenRect toScreen(const ScreenRect& inWindow, const WindowOrigin& origin) {
  if (!hasPlace(inWindow)) return inWindow;
  return {inWindow.x + origin.x, inWindow.y + origin.y, inWindow.width, inWindow.height};
}

WindowOrigin windowOrigin(const ScreenRect& xWindow, const ScreenRect& frame) {
  WindowOrigin origin{xWindow.x, xWindow.y};
  const int marginX = (xWindow.width - frame.width) / 2;
  const int marginY = (xWindow.height - frame.height) / 2;
  if (hasPlace(frame) && frame.x == 0 && frame.y == 0 && marginX >= 0 && marginY >= 0 &&
      marginX <= kMaxShadow && marginY <= kMaxShadow) {
    origin.x += marginX;
    origin.y += marginY;
  }
  return origin;
}

WindowOrigin lostOffset(const ScreenRect& parent, const ScreenRect& child) {
  if (!hasPlace(parent) || !hasPlace(child) || parent.empty()) return {};
  const int offWidth = std::abs(parent.width - child.width);
  const int offHeight = std::abs(parent.height - child.height);
  if (offWidth > 1 || offHeight > 1) return {};
  // A pixel off in size only where it lies wholly outside its parent: inside, it is laid out there.
  if ((offWidth || offHeight) && !intersect(parent, child).empty()) return {};
  const int dx = parent.x - child.x;
  const int dy = parent.y - child.y;
  if (dx < -kMaxShadow || dx > kMaxShadow || dy < -kMaxShadow || dy > kMaxShadow) return {};
  // What a toolkit loses is a bar's offset, along one axis. Off on both, the child is
  // where it shows and its parent is not: Calc's combo boxes, whose GTK part says where
  // it is drawn while the box around it says it lies 9 px right and 1 px lower.
  if (dx != 0 && dy != 0) return {};
  return {dx, dy};
}

WindowOrigin popupItemsOffset(const ScreenRect& popup, const ScreenRect& owner, const ScreenRect& item) {
  if (!hasPlace(popup) || !hasPlace(owner) || !hasPlace(item) || popup.empty() || item.empty()) return {};
  auto inside = [&popup](const ScreenRect& r) { return intersect(r, popup) == r; };
  if (inside(item)) return {};
  const WindowOrigin shift{popup.x - owner.x, popup.y - owner.y};
  if (!inside({item.x + shift.x, item.y + shift.y, item.width, item.height})) return {};
  return shift;
}

PopupSurface popupSurface(const ScreenRect& extents, bool windowCoords, const ScreenRect& xWindow) {
  PopupSurface out;
  if (!hasPlace(extents) || extents.empty() || xWindow.empty()) return out;
  const int marginX = xWindow.width - extents.width;
  const int marginY = xWindow.height - extents.height;
  // The shadow is even on both sides.
  if (marginX < 0 || marginY < 0 || marginX > 2 * kMaxShadow || marginY > 2 * kMaxShadow) return out;
  const WindowOrigin inner{xWindow.x + marginX / 2, xWindow.y + marginY / 2};
  if (!windowCoords) {
    out.matches = std::abs(extents.x - inner.x) <= 1 && std::abs(extents.y - inner.y) <= 1;
    return out;
  }
  out.matches = true;
  out.origin = {inner.x - extents.x, inner.y - extents.y};
  return out;
}

bool popupOwnRole(int role) {
  switch (static_cast<AtspiRole>(role)) {
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_TOOL_TIP:
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_NOTIFICATION:
      return true;
    default:
      return false;
  }
}

PopupSurface popupElement(int role, const ScreenRect& extents, bool windowCoords, const ScreenRect& xWindow) {
  if (popupOwnRole(role)) return popupSurface(extents, windowCoords, xWindow);
  PopupSurface out;
  out.matches = !windowCoords && hasPlace(extents) && !extents.empty() && extents.x == xWindow.x &&
                extents.y == xWindow.y && extents.width == xWindow.width && extents.height == xWindow.height;
  return out;
}

std::optional<WindowOrigin> openerOrigin(const std::vector<ScreenRect>& windows,
                                         const std::vector<ScreenRect>& frames) {
  for (const ScreenRect& window : windows)
    for (const ScreenRect& frame : frames) {
      if (!hasPlace(frame) || frame.empty()) continue;
      const WindowOrigin origin = windowOrigin(window, frame);
      if (fillsWindow(toScreen(frame, origin), window)) return origin;
    }
  return std::nullopt;
}

bool fillsWindow(const ScreenRect& frame, const ScreenRect& xWindow) {
  if (!hasPlace(frame) || frame.empty() || intersect(frame, xWindow) != frame) return false;
  return xWindow.width - frame.width <= 2 * kMaxShadow && xWindow.height - frame.height <= 2 * kMaxShadow;
}

}  // namespace rec
