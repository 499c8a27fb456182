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

bool windowAnswers(HWND window) noexcept {
  // SMTO_BLOCK: nothing sent to us runs while we wait, so the wait is the bound alone.
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, windowAnswerBoundMs,
                             &ignored) != 0;
}

bool focusWindow(HWND window) {
  if (!window || !IsWindow(window)) return false;
  HWND top = GetAncestor(window, GA_ROOT);
  if (!top) top = window;
  // Restoring, raising and focusing all wait for the window's thread; a hung one would
  // hold us up until it recovers. A child may belong to another thread than its frame.
  if (!windowAnswers(top) || (window != top && !windowAnswers(window))) return false;
  // Posted to the window's thread, never waited for.
  if (IsIconic(top)) ShowWindowAsync(top, SW_RESTORE);

  const DWORD self = GetCurrentThreadId();
  const DWORD target = GetWindowThreadProcessId(top, nullptr);
  HWND foreground = GetForegroundWindow();
  // SetFocus tells the old focus window of an attached queue that it lost the focus,
  // and waits for it: a hung foreground application is left unattached.
  const DWORD foregroundThread =
      foreground && foreground != top && windowAnswers(foreground) ? GetWindowThreadProcessId(foreground, nullptr) : 0;
  {
    AttachedInput withForeground(self, foregroundThread);
    AttachedInput withTarget(self, target);
    SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_ASYNCWINDOWPOS);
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
