#include "tests/windows/standin/window_tree.h"

#include <cwchar>
#include <optional>
#include <string>

namespace rec::test {
namespace {

constexpr HRESULT elementNotAvailable = static_cast<HRESULT>(0x80040201L);

// A node is a window, or an item of a list box, which has no window of its own: the
// list box's window with the item's index + 1 in the high half (window handles fit in
// 32 bits).
HWND windowOf(DoubleTree::Node node) { return reinterpret_cast<HWND>(node & 0xFFFFFFFFu); }
DoubleTree::Node nodeOf(HWND window) { return reinterpret_cast<DoubleTree::Node>(window) & 0xFFFFFFFFu; }
int itemOf(DoubleTree::Node node) { return static_cast<int>(node >> 32) - 1; }  // -1: the window
DoubleTree::Node itemNode(HWND list, int index) {
  return nodeOf(list) | (static_cast<DoubleTree::Node>(index + 1) << 32);
}

bool isMultiLine(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & ES_MULTILINE) != 0; }

bool isListBox(HWND window) {
  wchar_t name[256] = L"";
  GetClassNameW(window, name, 256);
  return _wcsicmp(name, L"ListBox") == 0 || _wcsicmp(name, L"ComboLBox") == 0;
}

// A list box message, asked of its own thread with a bound; nullopt when it does not answer.
std::optional<LRESULT> askList(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(list, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000, &result))
    return std::nullopt;
  return static_cast<LRESULT>(result);
}

// The item's rectangle on the screen; nullopt for no such item.
std::optional<RECT> itemRectangle(HWND list, int index) {
  RECT r{};
  const auto got = askList(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  if (!got || *got == LB_ERR) return std::nullopt;
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Containers that only the raw view shows, as the generic ones of WPF templates and
// Chromium are: the test application's wrapper pane.
constexpr wchar_t rawOnlyClass[] = L"RecorderRawPane";

bool isTopLevel(HWND window) { return GetAncestor(window, GA_PARENT) == GetDesktopWindow(); }

// The control type that UI Automation's Win32 proxies give these classes.
CONTROLTYPEID controlType(HWND window, const std::wstring& className) {
  if (window == GetDesktopWindow()) return UIA_PaneControlTypeId;
  if (isTopLevel(window) && className != L"ComboLBox") return UIA_WindowControlTypeId;
  // A multi-line edit is a document, whose text the Text pattern gives.
  if (_wcsicmp(className.c_str(), L"Edit") == 0 && isMultiLine(window))
    return UIA_DocumentControlTypeId;
  struct Kind {
    const wchar_t* className;
    CONTROLTYPEID type;
  };
  static const Kind kinds[] = {
      {L"Button", UIA_ButtonControlTypeId}, {L"Edit", UIA_EditControlTypeId},
      {L"ComboBox", UIA_ComboBoxControlTypeId}, {L"ListBox", UIA_ListControlTypeId},
      {L"ComboLBox", UIA_ListControlTypeId}, {L"Static", UIA_TextControlTypeId},
  };
  for (const auto& kind : kinds)
    if (_wcsicmp(kind.className, className.c_str()) == 0) return kind.type;
  return UIA_PaneControlTypeId;
}

// The window's text, asked of its own thread with a bound, as UI Automation does.
std::wstring windowText(HWND window) {
  wchar_t text[512] = L"";
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000, &copied))
    return L"";
  return std::wstring(text, copied);
}

std::wstring classOf(HWND window) {
  wchar_t className[256] = L"";
  GetClassNameW(window, className, 256);
  return className;
}

bool isClass(HWND window, const wchar_t* name) { return _wcsicmp(classOf(window).c_str(), name) == 0; }

// A message to the control's thread, bounded as UI Automation bounds its calls.
HRESULT ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (!IsWindow(window)) return elementNotAvailable;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000, &answer))
    return static_cast<HRESULT>(0x80131505L);  // UIA_E_TIMEOUT
  result = static_cast<LRESULT>(answer);
  return S_OK;
}

}  // namespace

unsigned WindowTree::patterns(Node node) {
  HWND window = windowOf(node);
  if (!IsWindow(window) || isTopLevel(window)) return 0;
  // A list box's item; a drop-down's list is chosen from through its combo box.
  if (itemOf(node) >= 0) return isClass(window, L"ListBox") ? static_cast<unsigned>(selectionItemPattern) : 0u;
  if (isClass(window, L"Edit")) return isMultiLine(window) ? textPattern : valuePattern;
  if (isClass(window, L"Button")) return invokePattern;
  if (isClass(window, L"ComboBox")) return valuePattern | expandCollapsePattern;
  if (isClass(window, L"ListBox")) return selectionPattern;
  return 0;
}

HRESULT WindowTree::selection(Node node, std::vector<Node>& chosen) {
  HWND list = windowOf(node);
  if (!IsWindow(list) || itemOf(node) >= 0) return elementNotAvailable;
  chosen.clear();
  LRESULT result = 0;
  const HRESULT hr = ask(list, LB_GETCURSEL, 0, 0, result);
  if (SUCCEEDED(hr) && result != LB_ERR) chosen.push_back(itemNode(list, static_cast<int>(result)));
  return hr;
}

HRESULT WindowTree::value(Node node, std::wstring& value, bool& readOnly) {
  HWND window = windowOf(node);
  if (!IsWindow(window)) return elementNotAvailable;
  value = windowText(window);
  readOnly = isClass(window, L"Edit") && (GetWindowLongW(window, GWL_STYLE) & ES_READONLY) != 0;
  return S_OK;
}

HRESULT WindowTree::setValue(Node node, const std::wstring& value) {
  HWND window = windowOf(node);
  LRESULT result = 0;
  if (isClass(window, L"ComboBox")) {
    HRESULT hr = ask(window, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.c_str()), result);
    if (FAILED(hr)) return hr;
    if (result == CB_ERR) return E_INVALIDARG;
    // As a choice by the user tells the owner.
    PostMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(window));
    return S_OK;
  }
  return ask(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()), result);
}

HRESULT WindowTree::documentText(Node node, std::wstring& text) {
  HWND window = windowOf(node);
  if (!IsWindow(window)) return elementNotAvailable;
  text = windowText(window);
  return S_OK;
}

HRESULT WindowTree::select(Node node) {
  HWND list = windowOf(node);
  const int index = itemOf(node);
  if (!IsWindow(list) || index < 0 || !itemRectangle(list, index)) return elementNotAvailable;
  LRESULT result = 0;
  const HRESULT hr = ask(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0, result);
  if (FAILED(hr)) return hr;
  if (result == LB_ERR) return E_FAIL;
  // As a choice by the user tells the owner (LB_SETCURSEL alone does not).
  if (GetWindowLongW(list, GWL_STYLE) & LBS_NOTIFY)
    PostMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  return S_OK;
}

HRESULT WindowTree::selected(Node node, bool& chosen) {
  HWND list = windowOf(node);
  const int index = itemOf(node);
  if (!IsWindow(list) || index < 0) return elementNotAvailable;
  LRESULT result = 0;
  const HRESULT hr = ask(list, LB_GETCURSEL, 0, 0, result);
  chosen = SUCCEEDED(hr) && result == index;
  return hr;
}

HRESULT WindowTree::invoke(Node node) {
  HWND window = windowOf(node);
  if (!IsWindow(window)) return elementNotAvailable;
  // Posted: Invoke returns before the control has acted, as UI Automation's does.
  return PostMessageW(window, BM_CLICK, 0, 0) ? S_OK : E_FAIL;
}

HRESULT WindowTree::expand(Node node, bool open) {
  LRESULT result = 0;
  return ask(windowOf(node), CB_SHOWDROPDOWN, open ? TRUE : FALSE, 0, result);
}

HRESULT WindowTree::expanded(Node node, bool& open) {
  LRESULT result = 0;
  const HRESULT hr = ask(windowOf(node), CB_GETDROPPEDSTATE, 0, 0, result);
  open = result != 0;
  return hr;
}

HRESULT WindowTree::atPoint(POINT point, Node& node) {
  HWND window = WindowFromPoint(point);
  if (!window) {
    node = nodeOf(GetDesktopWindow());
    return S_OK;
  }
  // Down to the deepest visible child there.
  for (;;) {
    POINT local = point;
    ScreenToClient(window, &local);
    HWND child = ChildWindowFromPointEx(window, local, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    if (!child || child == window) break;
    window = child;
  }
  node = nodeOf(window);
  // Within a list box, the item drawn there.
  if (isListBox(window)) {
    POINT local = point;
    ScreenToClient(window, &local);
    const auto nearest = askList(window, LB_ITEMFROMPOINT, 0, MAKELPARAM(local.x, local.y));
    if (nearest && HIWORD(*nearest) == 0) {
      const int index = LOWORD(*nearest);
      const auto r = itemRectangle(window, index);
      if (r && PtInRect(&*r, point)) node = itemNode(window, index);
    }
  }
  return S_OK;
}

HRESULT WindowTree::parent(Node node, Node& parent) {
  HWND window = windowOf(node);
  if (window == GetDesktopWindow()) {
    parent = 0;
    return S_OK;
  }
  if (!IsWindow(window)) return elementNotAvailable;
  if (itemOf(node) >= 0) {
    parent = nodeOf(window);
    return S_OK;
  }
  HWND up = GetAncestor(window, GA_PARENT);
  parent = nodeOf(up ? up : GetDesktopWindow());
  return S_OK;
}

HRESULT WindowTree::children(Node node, std::vector<Node>& children) {
  HWND window = windowOf(node);
  if (!IsWindow(window)) return elementNotAvailable;
  const bool desktop = window == GetDesktopWindow();
  children.clear();
  if (itemOf(node) >= 0) return S_OK;
  if (isListBox(window)) {
    const auto count = askList(window, LB_GETCOUNT, 0, 0);
    for (int i = 0; count && *count != LB_ERR && i < *count && i < 20000; ++i) children.push_back(itemNode(window, i));
    return S_OK;
  }
  for (HWND child = GetWindow(window, GW_CHILD); child && children.size() < 20000; child = GetWindow(child, GW_HWNDNEXT))
    if (!desktop || IsWindowVisible(child)) children.push_back(nodeOf(child));
  return S_OK;
}

HRESULT WindowTree::values(Node node, ElementValues& values) {
  HWND window = windowOf(node);
  if (!IsWindow(window)) return elementNotAvailable;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  values.processId = static_cast<int>(processId);
  if (const int index = itemOf(node); index >= 0) {
    // An item: no window, no class, its text as its name.
    const auto r = itemRectangle(window, index);
    if (!r) return elementNotAvailable;
    const auto length = askList(window, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    std::wstring text(length && *length > 0 && *length < 4096 ? static_cast<std::size_t>(*length) + 1 : 1, L'\0');
    if (text.size() > 1 && askList(window, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data())))
      text.resize(text.size() - 1);
    else
      text.clear();
    values.name = text;
    values.className.clear();
    values.automationId.clear();
    values.controlType = UIA_ListItemControlTypeId;
    values.window = 0;
    values.rectangle = *r;
    values.inControlView = true;
    return S_OK;
  }
  values.className = classOf(window);
  values.controlType = controlType(window, values.className);
  values.name = window == GetDesktopWindow() ? L"Desktop" : windowText(window);
  // A document's text is its content, not its name (which a label would give).
  if (values.controlType == UIA_DocumentControlTypeId) values.name.clear();
  const int id = isTopLevel(window) ? 0 : GetDlgCtrlID(window);
  values.automationId = id ? std::to_wstring(id) : L"";
  values.window = static_cast<std::intptr_t>(node);
  GetWindowRect(window, &values.rectangle);
  values.inControlView = values.className != rawOnlyClass;
  return S_OK;
}

HRESULT WindowTree::injected(Call, Node node) {
  HWND window = windowOf(node);
  if (window == GetDesktopWindow() || !IsWindow(window)) return S_OK;
  DWORD_PTR ignored = 0;
  if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 200, &ignored)) return S_OK;
  return GetLastError() == ERROR_TIMEOUT ? hangs : S_OK;
}

HRESULT WindowTree::setFocus(Node node) {
  HWND window = windowOf(node);
  if (!IsWindow(window)) return elementNotAvailable;
  SetForegroundWindow(GetAncestor(window, GA_ROOT));
  return S_OK;
}

}  // namespace rec::test
