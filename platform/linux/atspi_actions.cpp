// What a replay does on the AT-SPI desktop: XTest for the pointer (marked as our own
// input, so that no hook records it), the accessibility interfaces for texts and items.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <atspi/atspi.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/linux/atspi_desktop.h"
#include "platform/linux/atspi_element.h"
#include "platform/linux/atspi_values.h"
#include "platform/linux/own_input.h"

namespace rec {
namespace {

// A document's text is read up to here (a GetValue of a whole book is no step's).
constexpr int kMaxTextRead = 1 << 20;
// Items looked at below a list or combo box, and how deep (a combo box's items lie in a
// menu below it).
constexpr int kMaxItems = 2000;
constexpr int kItemDepth = 3;

Display* xtestDisplay(LinuxRuntime& runtime) {
  Display* d = runtime.display();
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor))
    throw PlatformError("the X server has no XTest extension: nothing can be clicked");
  return d;
}

void pressKeys(Display* d, std::initializer_list<KeySym> keys) {
  std::vector<KeyCode> codes;
  for (KeySym sym : keys) {
    KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0) throw PlatformError("the keyboard has no key for that");
    codes.push_back(code);
  }
  ownInput().expectKeys({codes.begin(), codes.end()});
  for (KeyCode code : codes) XTestFakeKeyEvent(d, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
}

// The keys the registry presses to type `text`: a character's key where the keyboard has
// one, else a spare key it maps for the moment.
std::vector<unsigned> keysOfText(Display* d, const std::string& text) {
  std::vector<unsigned> keys;
  if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return keys;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    // Latin-1's keysyms are its code points; the rest of Unicode sits above 0x1000000.
    const KeySym sym = c < 0x20 || (c > 0x7e && c < 0xa0) ? NoSymbol : c < 0x100 ? c : (0x1000000 | c);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    keys.push_back(code == 0 ? OwnInput::kSpareKey : code);
  }
  return keys;
}

std::string freshName(AtspiAccessible* a) {
  GError* error = nullptr;
  std::string out = take(atspi_accessible_get_name(a, &error));
  throwIf(error, "cannot read the name");
  return out;
}

GRef<AtspiAccessible> childAt(AtspiAccessible* a, int i) {
  GError* error = nullptr;
  GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(a, i, &error));
  throwIf(error, "cannot read a child");
  return child;
}

int childCount(AtspiAccessible* a) {
  GError* error = nullptr;
  int n = atspi_accessible_get_child_count(a, &error);
  throwIf(error, "cannot count the children");
  return std::clamp(n, 0, kMaxItems);
}

// The item named `item` below `list`: its parent and index there, first found breadth
// first within kItemDepth levels.
struct ItemPlace {
  GRef<AtspiAccessible> parent;
  GRef<AtspiAccessible> item;
  int index = -1;
};
ItemPlace findItem(AtspiAccessible* list, const std::string& item) {
  std::vector<GRef<AtspiAccessible>> level;
  level.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(list)));
  int looked = 0;
  for (int depth = 0; depth < kItemDepth && !level.empty(); ++depth) {
    std::vector<GRef<AtspiAccessible>> next;
    for (GRef<AtspiAccessible>& parent : level) {
      const int n = childCount(parent.get());
      for (int i = 0; i < n && looked < kMaxItems; ++i, ++looked) {
        GRef<AtspiAccessible> child = childAt(parent.get(), i);
        if (!child) continue;
        if (freshName(child.get()) == item) {
          return {GRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(parent.get()))), std::move(child), i};
        }
        next.push_back(std::move(child));
      }
    }
    level = std::move(next);
  }
  return {};
}

bool doFirstAction(AtspiAccessible* a) {
  GRef<AtspiAction> action(atspi_accessible_get_action_iface(a));
  if (!action) return false;
  GError* error = nullptr;
  const int n = atspi_action_get_n_actions(action.get(), &error);
  throwIf(error, "cannot read the actions");
  if (n <= 0) return false;
  const gboolean done = atspi_action_do_action(action.get(), 0, &error);
  throwIf(error, "the action failed");
  return done;
}

// Its text, where it has a text interface.
std::optional<std::string> textOf(AtspiAccessible* a) {
  GRef<AtspiText> text(atspi_accessible_get_text_iface(a));
  if (!text) return std::nullopt;
  GError* error = nullptr;
  const int count = atspi_text_get_character_count(text.get(), &error);
  throwIf(error, "cannot read the text's length");
  std::string out = take(atspi_text_get_text(text.get(), 0, std::min(count, kMaxTextRead), &error));
  throwIf(error, "cannot read the text");
  return out;
}

}  // namespace

void AtspiDesktop::movePointer(int x, int y) {
  Display* d = xtestDisplay(runtime_);
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
}

void AtspiDesktop::clickAt(int x, int y) {
  Display* d = xtestDisplay(runtime_);
  // Noted before it is sent: the hook's thread may read it before XSync returns.
  ownInput().expectClick(1, x, y);
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

void AtspiDesktop::setValue(const AutomationElement& e, const std::string& text) {
  pump();
  const AtspiElement& x = element(e);
  if (x.kind == Kind::desktop) throw PlatformError("the desktop has no text");
  GRef<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(x.accessible));
  if (editable) {
    GError* error = nullptr;
    const gboolean done = atspi_editable_text_set_text_contents(editable.get(), text.c_str(), &error);
    throwIf(error, "cannot set the text");
    // Some toolkits say yes and keep their text (Firefox's fields): typed then.
    for (int i = 0; done && i < 6; ++i) {
      if (getValue(e) == text) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Without an editable text: focus, select all, and type.
  GRef<AtspiComponent> component(atspi_accessible_get_component_iface(x.accessible));
  GError* error = nullptr;
  if (!component || !atspi_component_grab_focus(component.get(), &error)) {
    throwIf(error, "cannot focus the element");
    throw PlatformError("the element takes no text");
  }
  // The focus reaches a web page's field through its content process a moment later.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  Display* d = xtestDisplay(runtime_);
  pressKeys(d, {XK_Control_L, XK_a});
  XSync(d, False);
  if (!text.empty()) {
    ownInput().expectKeys(keysOfText(d, text));
    atspi_generate_keyboard_event(0, text.c_str(), ATSPI_KEY_STRING, &error);
    throwIf(error, "cannot type the text");
  }
  XSync(d, False);
}

std::string AtspiDesktop::getValue(const AutomationElement& e) {
  pump();
  const AtspiElement& x = element(e);
  if (x.kind == Kind::desktop) return name(e);
  if (std::optional<std::string> out = textOf(x.accessible)) return *out;
  // A name read now: the one kept from the capture may be an item chosen since.
  return freshName(x.accessible);
}

std::string AtspiDesktop::shownItem(const AutomationElement& e) {
  pump();
  const AtspiElement& x = element(e);
  if (x.kind == Kind::desktop) return {};
  GRef<AtspiSelection> selection(atspi_accessible_get_selection_iface(x.accessible));
  if (selection) {
    GError* error = nullptr;
    const int count = atspi_selection_get_n_selected_children(selection.get(), &error);
    throwIf(error, "cannot read the selection");
    if (count > 0) {
      GRef<AtspiAccessible> item(atspi_selection_get_selected_child(selection.get(), 0, &error));
      throwIf(error, "cannot read the selected item");
      if (item) return freshName(item.get());
    }
  }
  if (std::optional<std::string> out = textOf(x.accessible)) return *out;
  // GTK and Qt name a combo box by the item it shows (Qt's offer neither a selection nor a
  // text), where Windows names it by its label.
  if (roleOf(x.accessible) == ATSPI_ROLE_COMBO_BOX) return freshName(x.accessible);
  return {};
}

void AtspiDesktop::selectItem(const AutomationElement& e, const std::string& item) {
  pump();
  const AtspiElement& x = element(e);
  if (x.kind == Kind::desktop) throw PlatformError("the desktop is no list");
  ItemPlace place = findItem(x.accessible, item);
  if (!place.item && freshName(x.accessible) == item) {
    // The entry is the item itself (a click recorded in the open list): its own action
    // chooses it (a menu's selection would only highlight it), else its list's selection.
    if (doFirstAction(x.accessible)) return;
    GError* error = nullptr;
    GRef<AtspiAccessible> parent(atspi_accessible_get_parent(x.accessible, &error));
    throwIf(error, "cannot read the item's list");
    const int index = atspi_accessible_get_index_in_parent(x.accessible, &error);
    throwIf(error, "cannot read the item's place");
    GRef<AtspiSelection> chooser(parent ? atspi_accessible_get_selection_iface(parent.get()) : nullptr);
    if (chooser && index >= 0) {
      const gboolean done = atspi_selection_select_child(chooser.get(), index, &error);
      throwIf(error, "cannot choose the item");
      if (done) return;
    }
    throw PlatformError("the item cannot be chosen");
  }
  GRef<AtspiSelection> selection(atspi_accessible_get_selection_iface(x.accessible));
  if (place.item && selection) {
    // A combo box selects by the index of the item in its menu below it.
    GError* error = nullptr;
    const gboolean done = atspi_selection_select_child(selection.get(), place.index, &error);
    throwIf(error, "cannot choose the item");
    if (done) return;
  }
  // Else open the list and press the item.
  if (!place.item || !hasState(place.item.get(), ATSPI_STATE_SHOWING)) {
    if (!doFirstAction(x.accessible)) throw PlatformError("the list cannot be opened");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    place = findItem(x.accessible, item);
  }
  if (!place.item) throw PlatformError("the list has no item of that name");
  if (!doFirstAction(place.item.get())) {
    std::optional<ScreenRect> rect = rec::extentsOf(place.item.get());
    if (!rect || !hasPlace(*rect)) throw PlatformError("the item has no place on the screen");
    clickAt(rect->x + rect->width / 2, rect->y + rect->height / 2);
  }
  // A list left open would take the next step's click for its own closing.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (hasState(x.accessible, ATSPI_STATE_EXPANDED)) {
    Display* d = xtestDisplay(runtime_);
    pressKeys(d, {XK_Escape});
    XSync(d, False);
  }
}

}  // namespace rec
