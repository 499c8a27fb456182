#include "tests/windows/standin/window_tree.h"

#include <cwchar>

namespace rec::test {
namespace {

constexpr HRESULT elementNotAvailable = static_cast<HRESULT>(0x80040201L);

HWND windowOf(DoubleTree::Node node) { return reinterpret_cast<HWND>(node); }
DoubleTree::Node nodeOf(HWND window) { return reinterpret_cast<DoubleTree::Node>(window); }

bool isTopLevel(HWND window) { return GetAncestor(window, GA_PARENT) == GetDesktopWindow(); }

// The control type that UI Automation's Win32 proxies give these classes.
CONTROLTYPEID controlType(HWND window, const std::wstring& className) {
  if (window == GetDesktopWindow()) return UIA_PaneControlTypeId;
  if (isTopLevel(window) && className != L"ComboLBox") return UIA_WindowControlTypeId;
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

}  // namespace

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
  return S_OK;
}

HRESULT WindowTree::parent(Node node, Node& parent) {
  HWND window = windowOf(node);
  if (window == GetDesktopWindow()) {
    parent = 0;
    return S_OK;
  }
  if (!IsWindow(window)) return elementNotAvailable;
  HWND up = GetAncestor(window, GA_PARENT);
  parent = nodeOf(up ? up : GetDesktopWindow());
  return S_OK;
}

HRESULT WindowTree::children(Node node, std::vector<Node>& children) {
  HWND window = windowOf(node);
  if (!IsWindow(window)) return elementNotAvailable;
  const bool desktop = window == GetDesktopWindow();
  children.clear();
  for (HWND child = GetWindow(window, GW_CHILD); child && children.size() < 20000; child = GetWindow(child, GW_HWNDNEXT))
    if (!desktop || IsWindowVisible(child)) children.push_back(nodeOf(child));
  return S_OK;
}

HRESULT WindowTree::values(Node node, ElementValues& values) {
  HWND window = windowOf(node);
  if (!IsWindow(window)) return elementNotAvailable;
  wchar_t className[256] = L"";
  GetClassNameW(window, className, 256);
  values.className = className;
  values.controlType = controlType(window, values.className);
  values.name = window == GetDesktopWindow() ? L"Desktop" : windowText(window);
  const int id = isTopLevel(window) ? 0 : GetDlgCtrlID(window);
  values.automationId = id ? std::to_wstring(id) : L"";
  values.window = static_cast<std::intptr_t>(node);
  GetWindowRect(window, &values.rectangle);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  values.processId = static_cast<int>(processId);
  values.inControlView = true;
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
