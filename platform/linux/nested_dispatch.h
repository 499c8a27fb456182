#pragma once
#include <functional>

namespace rec {

// How a hook thread keeps delivering its events while a modal prompt blocks it (as a
// modal dialog's message loop does on Windows): the prompt waits on `readyFd` beside its
// own work and calls dispatch() whenever it is readable; `stopFd` readable means the
// hook is stopping and the prompt should give up.
struct NestedDispatch {
  int readyFd = -1;
  int stopFd = -1;
  std::function<void()> dispatch;
};

// The calling thread's dispatch, or nullptr on a thread that is no hook's.
[[nodiscard]] NestedDispatch* currentNestedDispatch() noexcept;
void setCurrentNestedDispatch(NestedDispatch* dispatch) noexcept;

}  // namespace rec
