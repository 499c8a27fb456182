#include "platform/windows/window_focus.h"

namespace rec {
namespace {

// Joins our input queue to the foreground thread's for the scope, which lifts the
// foreground lock and lets SetFocus reach a window of another thread.
class AttachedInput {
 public:
  AttachedInput(DWORD self, DWORD other)
      : self_(self), other_(other),
        attached_(self != other && other != 0 && AttachThreadInput(self, other, TRUE)) {}
  AttachedInput(const AttachedInput&) = delete;
  AttachedInput& operator=(const AttachedInput&) = delete;
  ~AttachedInput() {
    if (attached_) AttachThreadInput(self_, other_, FALSE);
  }

 private:
  DWORD self_;
  DWORD other_;
  bool attached_;
};

}  // namespace

bool focusWindow(HWND window) {
  if (!window || !IsWindow(window)) return false;
  HWND top = GetAncestor(window, GA_ROOT);
  if (!top) top = window;
  if (IsIconic(top)) ShowWindow(top, SW_RESTORE);

  const DWORD self = GetCurrentThreadId();
  const DWORD target = GetWindowThreadProcessId(top, nullptr);
  HWND foreground = GetForegroundWindow();
  const DWORD foregroundThread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
  {
    AttachedInput withForeground(self, foregroundThread);
    AttachedInput withTarget(self, target);
    BringWindowToTop(top);
    SetForegroundWindow(top);
    // A top-level window keeps the focus where its application had put it.
    if (window != top) SetFocus(window);
  }
  if (GetForegroundWindow() != top) return false;
  if (window == top) return true;

  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(target, &info) && info.hwndFocus == window;
}

}  // namespace rec
