#pragma once
// The pure choices of the walk down from a top-level element to the element under the
// pointer: which answer of the toolkit to trust, which child holds the point, and which
// element stands for a text leaf.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/linux/screen_rect.h"

namespace rec {

// What the walk knows of one element: its extents (screen coordinates) and whether it is
// on the screen now (a hidden notebook page or a closed list's option is not).
struct ElementPlace {
  ScreenRect rect;
  bool showing = false;
};

// What a toolkit's accessibility gives, known by its toolkit name and version.
struct ToolkitTraits {
  // GTK 4 answers screen-coordinate queries with window coordinates, and marks only
  // windows SHOWING (VISIBLE stands for it below them).
  bool windowCoords = false;
  bool visibleForShowing = false;
  // A point query answers a direct child (GTK 3 through ATK, Qt).
  bool answersWithChildren = false;
  // Qt's point query goes down by the first child in child order that holds the point, so
  // a bar painted across the foot of a text view is never its answer: the children's own
  // extents, taken in painting order, decide instead.
  bool pointAnswers = true;
  // The Java bridge places a popup menu's items from their menu title's origin.
  bool itemsFromOwner = false;
};
[[nodiscard]] ToolkitTraits toolkitTraits(std::string_view toolkit, std::string_view version);

// Children that manage their descendants (large tables and trees) are scanned only this far.
constexpr int kMaxManagedChildren = 64;
// Any other element with more children than this is scanned only this far, so that a
// broken tree costs a bounded walk.
constexpr int kMaxChildren = 512;

// The toolkit's own answer at the point is taken only when it is on the screen, has a
// place and holds the point; its being deeper than its parent the caller checks.
[[nodiscard]] bool answerHolds(const ElementPlace& answer, int x, int y);

// The child to go down into: the showing child with a place that holds the point; among
// several the last in child order (toolkits paint later children over earlier ones), then
// the smallest that lies wholly within it. -1 when none holds the point.
[[nodiscard]] int chooseChild(const std::vector<ElementPlace>& children, int x, int y);

// A toolkit whose point query answers the first child that holds the point misses a later
// sibling painted over it: GTK 3's overlay scroll bars lie over the right or bottom edge of
// their table or text view. Only where the point is that close to such an edge of a large
// enough answer are the later siblings read, so other captures cost nothing more.
constexpr int kOverlayBand = 16;
[[nodiscard]] bool mayBePaintedOver(const ScreenRect& answer, int x, int y);

// Inside a popup window that has no accessible of its own (a menu that the toolkit files
// under the menu item or combo box that opened it): among `items` the one that starts
// within the popup and holds the point on its part inside it, by the rules of
// chooseChild. -1 when none does.
[[nodiscard]] int choosePopupItem(const std::vector<ElementPlace>& items, const ScreenRect& popup,
                                  int x, int y);
// Whether an element that choosePopupItem found is an entry of the open popup, by its role
// and its parent's (AtspiRole values): a menu or popup menu itself, or what a menu holds
// (items, separators, submenus), or a list's item in a list, list box or combo box. A
// menu bar's titles are none (LibreOffice keeps a hidden menu bar whose titles lie inside
// its open menus), nor is the frame's own furniture that the popup covers: a tool bar's
// separator under LibreOffice's Styles menu.
[[nodiscard]] bool isPopupEntry(int role, int parentRole);

// A text leaf (a label, static text, an icon or image) whose parent is one of the
// interactive roles below is not itself what the user points at: the parent is, as in the
// control view of UI Automation. Roles are AtspiRole values. Text leaves: label, static,
// caption, paragraph, icon, image, non-editable text. Interactive parents: push button,
// toggle button, push button with menu, link, menu item, check menu item, radio menu
// item, check box, radio button, page tab, a menu bar's menu. The parent may stand up to
// kTextLeafReach levels above the leaf (a label in a box in a button), and only for a
// leaf that lies on it (textOnOwner): a notebook page's label is not its tab's text.
constexpr int kTextLeafReach = 3;
[[nodiscard]] bool textOnOwner(const ScreenRect& leaf, const ScreenRect& owner);
[[nodiscard]] bool isTextLeaf(int role, bool editable);
[[nodiscard]] bool standsForItsText(int role);

// A point in screen coordinates in the window coordinates of a window whose client area
// starts at `origin`, and back: for toolkits that give extents only relative to their window.
struct WindowOrigin {
  int x = 0, y = 0;
};
[[nodiscard]] ScreenRect toScreen(const ScreenRect& inWindow, const WindowOrigin& origin);
// Where the window coordinates start on the screen: the X window's place plus the margin
// that a toolkit drawing its own shadow leaves around the frame's extents (`frame`, in
// window coordinates), taken as even on both sides; no margin when it is implausible.
[[nodiscard]] WindowOrigin windowOrigin(const ScreenRect& xWindow, const ScreenRect& frame);
// A child of exactly its parent's size at another place, a few pixels off, is a toolkit
// that lost an offset on the way (LibreOffice's document area, placed as if its window
// had no menu bar), or a pixel off in size and wholly outside its parent (LibreOffice
// Calc's sheet navigation buttons, placed in the status bar below the tab bar that draws
// them): the shift, along one axis, that puts it back on its parent; {0, 0} for any other
// child.
[[nodiscard]] WindowOrigin lostOffset(const ScreenRect& parent, const ScreenRect& child);
// A popup menu whose items count their extents from another element's origin (the Java
// bridge adds an item's place in its popup to the origin of the menu title, the item's
// parent): the shift that puts the first item `item` back into `popup`, from the origin of
// that parent `owner` to the popup's; {0, 0} where the item lies in the popup already or
// the shift would not put it there.
[[nodiscard]] WindowOrigin popupItemsOffset(const ScreenRect& popup, const ScreenRect& owner, const ScreenRect& item);

// Whether an element's extents are those of a popup's X window `xWindow` (screen
// coordinates), and how its subtree's extents then reach the screen. Screen coordinates
// (`windowCoords` false): at the window's place, give or take the shadow margin of a
// toolkit that draws its own; origin {0, 0}. Window coordinates: of the window's size,
// anywhere, since a GTK 4 popover counts from a surface of its own while its extents say
// where it stands in its parent's: the origin puts the popover on its X window. Unknown
// extents (-1, INT_MIN) never match.
struct PopupSurface {
  bool matches = false;
  WindowOrigin origin;
};
[[nodiscard]] PopupSurface popupSurface(const ScreenRect& extents, bool windowCoords, const ScreenRect& xWindow);
// The roles of a popup's own element (an AtspiRole): a menu, a list, a window, a tool tip...
[[nodiscard]] bool popupOwnRole(int role);
// Whether an element of role `role` is the popup's own, by popupSurface: one of a popup's
// own roles, or in screen coordinates an element of any role whose extents are the X
// window's to the pixel (Firefox's application menu is a panel). Window coordinates say
// only a size, which no panel may claim.
[[nodiscard]] PopupSurface popupElement(int role, const ScreenRect& extents, bool windowCoords,
                                        const ScreenRect& xWindow);

// Where the window coordinates of the window that opened a popup start: the origin
// (windowOrigin) of the first of the application's other top-level windows `windows`
// that one of its frames (`frames`, window coordinates) fills; nullopt when none does.
[[nodiscard]] std::optional<WindowOrigin> openerOrigin(const std::vector<ScreenRect>& windows,
                                                       const std::vector<ScreenRect>& frames);

// Whether a frame placed by windowOrigin (screen coordinates) fills that X window but for
// the shadow margin: then the window is the frame's own.
[[nodiscard]] bool fillsWindow(const ScreenRect& frame, const ScreenRect& xWindow);

}  // namespace rec
