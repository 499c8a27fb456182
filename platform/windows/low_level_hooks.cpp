#include "platform/windows/low_level_hooks.h"

#include <atomic>
#include <future>

#include "platform/windows/key_names.h"
#include "platform/windows/own_input.h"
#include "platform/windows/win_error.h"

namespace rec {
namespace {

constexpr UINT msgInstall = WM_APP + 1;
constexpr UINT msgRemove = WM_APP + 2;
constexpr UINT msgStop = WM_APP + 3;
constexpr UINT msgDrop = WM_APP + 4;
constexpr UINT msgMove = WM_APP + 10;
constexpr UINT msgButton = WM_APP + 11;
constexpr UINT msgScroll = WM_APP + 12;
constexpr UINT msgKey = WM_APP + 20;

constexpr wchar_t mouseWindowClass[] = L"RecorderMouseEvents";

// Where the hook procedures post; a hook procedure has no context of its own.
std::atomic<HWND> mouseTarget{nullptr};
std::atomic<DWORD> keyTarget{0};
// The tick count of the last event any hook procedure was called with.
std::atomic<DWORD> lastHookEvent{0};
// Events whose post failed (the delivering thread's queue is full).
LostEvents lostMouseEvents;
LostEvents lostKeyEvents;

void postMouse(HWND target, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (!PostMessageW(target, message, wParam, lParam)) lostMouseEvents.lose();
}

WPARAM packPoint(POINT p) {
  return static_cast<WPARAM>(static_cast<std::uint32_t>(p.x)) |
         (static_cast<WPARAM>(static_cast<std::uint32_t>(p.y)) << 32);
}
int pointX(WPARAM packed) { return static_cast<int>(static_cast<std::uint32_t>(packed)); }
int pointY(WPARAM packed) { return static_cast<int>(static_cast<std::uint32_t>(packed >> 32)); }

LPARAM buttonEvent(MouseButton button, bool pressed) {
  return static_cast<LPARAM>(static_cast<int>(button) | (pressed ? 0x100 : 0));
}

// Whole wheel notches, at least one in the wheel's direction.
int wheelSteps(DWORD mouseData) {
  const int delta = static_cast<short>(HIWORD(mouseData));
  const int steps = delta / WHEEL_DELTA;
  return steps != 0 ? steps : (delta > 0) - (delta < 0);
}

LRESULT CALLBACK mouseProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
  lastHookEvent.store(GetTickCount(), std::memory_order_relaxed);
  HWND target = mouseTarget.load(std::memory_order_acquire);
  if (code == HC_ACTION && target) {
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    const WPARAM at = packPoint(info->pt);
    // A replay's own buttons are never recorded, whatever mode is armed.
    if (info->dwExtraInfo == kOwnInputMark && wParam != WM_MOUSEMOVE) return CallNextHookEx(nullptr, code, wParam, lParam);
    switch (wParam) {
      case WM_MOUSEMOVE: postMouse(target, msgMove, at, 0); break;
      case WM_LBUTTONDOWN: postMouse(target, msgButton, at, buttonEvent(MouseButton::left, true)); break;
      case WM_LBUTTONUP: postMouse(target, msgButton, at, buttonEvent(MouseButton::left, false)); break;
      case WM_RBUTTONDOWN: postMouse(target, msgButton, at, buttonEvent(MouseButton::right, true)); break;
      case WM_RBUTTONUP: postMouse(target, msgButton, at, buttonEvent(MouseButton::right, false)); break;
      case WM_MBUTTONDOWN: postMouse(target, msgButton, at, buttonEvent(MouseButton::middle, true)); break;
      case WM_MBUTTONUP: postMouse(target, msgButton, at, buttonEvent(MouseButton::middle, false)); break;
      case WM_XBUTTONDOWN: postMouse(target, msgButton, at, buttonEvent(MouseButton::other, true)); break;
      case WM_XBUTTONUP: postMouse(target, msgButton, at, buttonEvent(MouseButton::other, false)); break;
      case WM_MOUSEWHEEL:
        postMouse(target, msgScroll, at, MAKELPARAM(0, static_cast<WORD>(wheelSteps(info->mouseData))));
        break;
      case WM_MOUSEHWHEEL:
        postMouse(target, msgScroll, at, MAKELPARAM(static_cast<WORD>(wheelSteps(info->mouseData)), 0));
        break;
      default: break;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK keyboardProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
  lastHookEvent.store(GetTickCount(), std::memory_order_relaxed);
  const DWORD target = keyTarget.load(std::memory_order_acquire);
  if (code == HC_ACTION && target && (wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN)) {
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (info->dwExtraInfo != kOwnInputMark && !PostThreadMessageW(target, msgKey, info->vkCode, 0))
      lostKeyEvents.lose();
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Makes the calling thread's message queue, so that PostThreadMessage reaches it.
void createMessageQueue() {
  MSG message;
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

// Pumps the calling thread's messages until `stop` is set. Thread messages go to
// `onThreadMessage`, the rest to their windows; `onTick` runs every `tick` (0: never).
// A stop that needs no post cannot be lost to a full queue.
template <class OnThreadMessage, class OnTick>
void pumpUntil(HANDLE stop, OnThreadMessage onThreadMessage, DWORD tick, OnTick onTick) noexcept {
  DWORD lastTick = GetTickCount();
  for (;;) {
    DWORD wait = INFINITE;
    if (tick != 0) {
      const DWORD since = GetTickCount() - lastTick;
      if (since >= tick) {
        onTick();
        lastTick = GetTickCount();
        wait = tick;
      } else {
        wait = tick - since;
      }
    }
    const DWORD woken = MsgWaitForMultipleObjectsEx(1, &stop, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_TIMEOUT) continue;
    if (woken != WAIT_OBJECT_0 + 1) return;  // stopped, or the wait itself failed
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return;
      if (message.hwnd == nullptr) {
        onThreadMessage(message);
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return;
  }
}

template <class OnThreadMessage>
void pumpUntil(HANDLE stop, OnThreadMessage onThreadMessage) noexcept {
  pumpUntil(stop, onThreadMessage, 0, [] {});
}

HOOKPROC procOf(int hookId) { return hookId == WH_MOUSE_LL ? mouseProc : keyboardProc; }

const char* hookName(int hookId) {
  return hookId == WH_MOUSE_LL ? "SetWindowsHookExW(WH_MOUSE_LL)" : "SetWindowsHookExW(WH_KEYBOARD_LL)";
}

}  // namespace

// ---- LostEvents

void LostEvents::lose() noexcept { count_.fetch_add(1, std::memory_order_relaxed); }

void LostEvents::reportOnce(Console& console, std::string_view what) noexcept {
  const unsigned long lost = count_.load(std::memory_order_relaxed);
  if (lost == 0 || reported_.exchange(true)) return;
  try {
    console.line(std::string(what) + " lost " + std::to_string(lost) +
                 (lost == 1 ? " event" : " events") + ": its message queue was full");
  } catch (...) {
  }
}

// ---- StopSignal

StopSignal::StopSignal() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!event_) throwLastError("CreateEventW");
}

StopSignal::~StopSignal() { CloseHandle(event_); }

// ---- HookThread

HookThread::~HookThread() {
  if (thread_.joinable()) {
    stop_.set();
    thread_.join();
  }
}

void HookThread::ensureRunning() {
  if (thread_.joinable()) return;
  std::promise<DWORD> started;
  auto ready = started.get_future();
  try {
    thread_ = std::thread(&HookThread::run, this, &started);
  } catch (const std::system_error& e) {
    throw PlatformError(std::string("the hook thread cannot start: ") + e.what());
  }
  threadId_ = ready.get();
}

// The hooks the thread holds, and what the watch said of them.
struct HookThread::Hooks {
  HHOOK mouse = nullptr;
  HHOOK keyboard = nullptr;
  bool mouseWanted = false;
  bool keyboardWanted = false;
  bool mouseReported = false;
  bool keyboardReported = false;
};

DWORD HookWatch::systemLastInput() noexcept {
  LASTINPUTINFO info{};
  info.cbSize = sizeof info;
  return GetLastInputInfo(&info) ? info.dwTime : 0;
}

void HookThread::run(std::promise<DWORD>* started) noexcept {
  createMessageQueue();
  started->set_value(GetCurrentThreadId());
  Hooks hooks;
  lastHookEvent.store(GetTickCount());
  const auto tick = static_cast<DWORD>(watch_.every.count());
  pumpUntil(
      stop_.handle(),
      [&](const MSG& message) {
        if (message.message != msgInstall && message.message != msgRemove && message.message != msgDrop) return;
        const int hookId = static_cast<int>(message.wParam);
        auto* done = reinterpret_cast<std::promise<DWORD>*>(message.lParam);
        HHOOK& slot = hookId == WH_MOUSE_LL ? hooks.mouse : hooks.keyboard;
        bool& wanted = hookId == WH_MOUSE_LL ? hooks.mouseWanted : hooks.keyboardWanted;
        DWORD error = ERROR_SUCCESS;
        if (message.message == msgInstall && !slot) {
          slot = SetWindowsHookExW(hookId, procOf(hookId), GetModuleHandleW(nullptr), 0);
          if (!slot) error = GetLastError() ? GetLastError() : ERROR_HOOK_NOT_INSTALLED;
          wanted = slot != nullptr;
        } else if (message.message == msgRemove) {
          if (slot) UnhookWindowsHookEx(slot);
          slot = nullptr;
          wanted = false;
        } else if (message.message == msgDrop && slot) {
          UnhookWindowsHookEx(slot);
        }
        done->set_value(error);
      },
      tick, [&] { watch(hooks); });
  if (hooks.mouse) UnhookWindowsHookEx(hooks.mouse);
  if (hooks.keyboard) UnhookWindowsHookEx(hooks.keyboard);
}

void HookThread::watch(Hooks& hooks) noexcept {
  const DWORD input = watch_.lastInput();
  const DWORD seen = lastHookEvent.load();
  if (static_cast<LONG>(input - seen) <= static_cast<LONG>(watch_.unseenLimit.count())) return;
  // One look for each stretch of input that no hook saw.
  lastHookEvent.store(input);
  const auto putBack = [this](HHOOK& slot, bool wanted, int hookId, bool& reported, const char* line) {
    if (!wanted) return;
    // A hook the system removed has a handle that no longer unhooks; a healthy one is
    // put straight back (input to an elevated window, say, reaches no hook of ours).
    const bool removed = slot && !UnhookWindowsHookEx(slot);
    slot = SetWindowsHookExW(hookId, procOf(hookId), GetModuleHandleW(nullptr), 0);
    try {
      if (!slot) {
        console_.line(win32ErrorText(hookName(hookId), GetLastError()));
      } else if (removed && !reported) {
        reported = true;
        console_.line(line);
      }
    } catch (...) {
    }
  };
  putBack(hooks.mouse, hooks.mouseWanted, WH_MOUSE_LL, hooks.mouseReported,
          "the mouse hook was removed by the system and has been put back");
  putBack(hooks.keyboard, hooks.keyboardWanted, WH_KEYBOARD_LL, hooks.keyboardReported,
          "the key hook was removed by the system and has been put back");
  putBacks_.fetch_add(1);
}

DWORD HookThread::post(UINT message, int hookId) {
  std::promise<DWORD> done;
  auto result = done.get_future();
  if (!PostThreadMessageW(threadId_, message, static_cast<WPARAM>(hookId), reinterpret_cast<LPARAM>(&done)))
    return GetLastError();
  return result.get();
}

void HookThread::install(int hookId) {
  std::lock_guard lock(mutex_);
  ensureRunning();
  if (const DWORD error = post(msgInstall, hookId); error != ERROR_SUCCESS)
    throw PlatformError(win32ErrorText(hookName(hookId), error));
}

void HookThread::dropSilently(int hookId) {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) (void)post(msgDrop, hookId);
}

void HookThread::remove(int hookId) noexcept {
  try {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) (void)post(msgRemove, hookId);
  } catch (...) {
  }
}

// ---- WindowsMouseHook

LRESULT CALLBACK WindowsMouseHook::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<WindowsMouseHook*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case msgMove:
    case msgButton:
    case msgScroll:
      if (self) self->deliver(message, wParam, lParam);
      return 0;
    case msgStop:
      // Ends a modal loop that runs on this thread too (the text prompt's): the quit
      // is a flag of the thread, never a message that a full queue could refuse.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void WindowsMouseHook::deliver(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  const int x = pointX(wParam);
  const int y = pointY(wParam);
  try {
    if (message == msgMove) {
      if (callbacks_.on_move) callbacks_.on_move(x, y);
    } else if (message == msgButton) {
      const auto button = static_cast<MouseButton>(lParam & 0xff);
      if (callbacks_.on_click) callbacks_.on_click(x, y, button, (lParam & 0x100) != 0);
    } else if (callbacks_.on_scroll) {
      callbacks_.on_scroll(x, y, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    }
  } catch (...) {
    // A failing callback loses its one event, never the hook.
  }
  lostMouseEvents.reportOnce(console_, "the mouse hook");
}

void WindowsMouseHook::start(MouseCallbacks callbacks) {
  if (thread_.joinable()) throw PlatformError("the mouse hook is already running");
  callbacks_ = std::move(callbacks);

  std::promise<HWND> created;
  auto window = created.get_future();
  try {
    thread_ = std::thread([this, &created]() noexcept {
      static const ATOM windowClass = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = windowProc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = mouseWindowClass;
        return RegisterClassExW(&c);
      }();
      HWND own = windowClass ? CreateWindowExW(0, mouseWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                               nullptr, GetModuleHandleW(nullptr), this)
                             : nullptr;
      const DWORD error = GetLastError();
      created.set_value(own);
      if (!own) {
        SetLastError(error);
        return;
      }
      pumpUntil(stop_.handle(), [](const MSG&) {});
      DestroyWindow(own);
    });
  } catch (const std::system_error& e) {
    throw PlatformError(std::string("the mouse hook thread cannot start: ") + e.what());
  }
  window_ = window.get();
  if (!window_) {
    thread_.join();
    throw PlatformError("the mouse hook's message window cannot be created");
  }
  mouseTarget.store(window_, std::memory_order_release);
  try {
    hooks_.install(WH_MOUSE_LL);
  } catch (...) {
    stop();
    throw;
  }
}

void WindowsMouseHook::stop() noexcept {
  if (!thread_.joinable()) return;
  hooks_.remove(WH_MOUSE_LL);
  HWND expected = window_;
  mouseTarget.compare_exchange_strong(expected, nullptr);
  stop_.set();
  // Sent, not posted: it reaches the thread whatever its queue holds.
  SendNotifyMessageW(window_, msgStop, 0, 0);
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
  window_ = nullptr;
  stop_.reset();
  lostMouseEvents.reportOnce(console_, "the mouse hook");
}

// ---- WindowsKeyHook

void WindowsKeyHook::run(std::promise<DWORD>* started) noexcept {
  createMessageQueue();
  started->set_value(GetCurrentThreadId());
  pumpUntil(stop_.handle(), [this](const MSG& message) {
    if (message.message != msgKey) return;
    try {
      std::function<void(const std::string&)> callback;
      {
        std::lock_guard lock(mutex_);
        callback = callback_;
      }
      if (callback) callback(keyName(static_cast<unsigned>(message.wParam)));
    } catch (...) {
      // A failing callback loses its one key, never the hook.
    }
    lostKeyEvents.reportOnce(console_, "the key hook");
  });
}

void WindowsKeyHook::registerKeyDown(std::function<void(const std::string& key)> callback) {
  {
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
  }
  if (thread_.joinable()) return;
  std::promise<DWORD> started;
  auto ready = started.get_future();
  try {
    thread_ = std::thread(&WindowsKeyHook::run, this, &started);
  } catch (const std::system_error& e) {
    throw PlatformError(std::string("the key hook thread cannot start: ") + e.what());
  }
  threadId_ = ready.get();
  keyTarget.store(threadId_, std::memory_order_release);
  try {
    hooks_.install(WH_KEYBOARD_LL);
  } catch (...) {
    stop();
    throw;
  }
}

void WindowsKeyHook::stop() noexcept {
  if (!thread_.joinable()) return;
  hooks_.remove(WH_KEYBOARD_LL);
  DWORD expected = threadId_;
  keyTarget.compare_exchange_strong(expected, 0);
  stop_.set();
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
  stop_.reset();
  lostKeyEvents.reportOnce(console_, "the key hook");
}

}  // namespace rec
