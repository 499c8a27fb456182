#include "platform/windows/live_frame_window.h"

#include <dwmapi.h>

#include <future>
#include <memory>
#include <system_error>

#include "platform/live_frame_look.h"
#include "platform/windows/outline_window.h"

namespace rec {
namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT applyMessage = WM_APP + 1;
constexpr UINT_PTR expireTimer = 1;

ScreenRect screenRectOf(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

LiveFrameWindow::~LiveFrameWindow() {
  DWORD id = 0;
  {
    std::lock_guard lock(mutex_);
    id = threadId_;
  }
  if (!thread_.joinable()) return;
  // Its queue was made before start() returned.
  if (id) PostThreadMessageW(id, WM_QUIT, 0, 0);
  thread_.join();
}

LRESULT CALLBACK LiveFrameWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<LiveFrameWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case applyMessage:
      if (self) self->apply();
      return 0;
    case WM_TIMER:
      if (wParam == expireTimer && self) self->apply();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      HBRUSH brush = CreateSolidBrush(RGB(kLiveFrameColour[0], kLiveFrameColour[1], kLiveFrameColour[2]));
      RECT client;
      GetClientRect(window, &client);
      FillRect(dc, &client, brush);
      DeleteObject(brush);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void LiveFrameWindow::start() {
  started_ = true;
  struct Made {
    HWND window = nullptr;
    DWORD threadId = 0;
  };
  auto made = std::make_shared<std::promise<Made>>();
  std::future<Made> ready = made->get_future();
  try {
    thread_ = std::thread([this, made]() noexcept {
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, for the quit
      WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof windowClass;
      windowClass.lpfnWndProc = windowProc;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.lpszClassName = liveFrameWindowClass;
      RegisterClassExW(&windowClass);  // fails harmlessly once registered
      HWND w = CreateWindowExW(
          WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
          liveFrameWindowClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
      if (w) {
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetLayeredWindowAttributes(w, 0, 255, LWA_ALPHA);
      }
      made->set_value({w, GetCurrentThreadId()});
      if (!w) return;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      DestroyWindow(w);
    });
  } catch (const std::system_error&) {
    return;  // no thread: no frame
  }
  // Under the caller's hold of the mutex, which the thread takes only once its window is made.
  const Made m = ready.get();
  window_ = m.window;
  threadId_ = m.threadId;
}

void LiveFrameWindow::frame(const RECT& element) {
  HWND w = nullptr;
  {
    std::lock_guard lock(mutex_);
    wish_.frame(screenRectOf(element), Clock::now());
    if (!started_) start();
    w = window_;
  }
  if (w) PostMessageW(w, applyMessage, 0, 0);
}

void LiveFrameWindow::showAgain() {
  HWND w = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!wish_.showAgain(Clock::now())) return;
    w = window_;
  }
  if (w) PostMessageW(w, applyMessage, 0, 0);
}

void LiveFrameWindow::hide() {
  HWND w = nullptr;
  {
    std::lock_guard lock(mutex_);
    wish_.hide();
    w = window_;
  }
  if (w) PostMessageW(w, applyMessage, 0, 0);
}

void LiveFrameWindow::pointerAt(int x, int y) {
  HWND w = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!wish_.pointerLeft(x, y)) return;
    w = window_;
  }
  if (w) PostMessageW(w, applyMessage, 0, 0);
}

void LiveFrameWindow::apply() noexcept {
  std::optional<ScreenRect> rect;
  std::optional<ScreenRect> shown;
  Clock::time_point until;
  const auto now = Clock::now();
  {
    std::lock_guard lock(mutex_);
    rect = wish_.at(now);
    until = wish_.until();
    shown = onScreen_;
  }
  HWND w = window_;
  if (!rect) {
    KillTimer(w, expireTimer);
    ShowWindow(w, SW_HIDE);
    std::lock_guard lock(mutex_);
    if (onScreen_) trail_.left(*onScreen_, Clock::now());
    onScreen_.reset();
    return;
  }
  if (shown != rect) {
    const int t = kLiveFrameThickness;
    const int width = rect->width + 2 * t;
    const int height = rect->height + 2 * t;
    SetWindowPos(w, HWND_TOPMOST, rect->x - t, rect->y - t, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    (void)applyWindowRegion(w, frameShapedRegion(width, height, t));
    InvalidateRect(w, nullptr, TRUE);
  } else {
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
  SetTimer(w, expireTimer, static_cast<UINT>(left > 0 ? left : 1), nullptr);
  std::lock_guard lock(mutex_);
  if (shown && shown != rect) trail_.left(*shown, Clock::now());
  onScreen_ = rect;
}

FrameInGrab LiveFrameWindow::clearFor(const RECT& grab) {
  HWND w = nullptr;
  FrameInGrab parts;
  {
    std::lock_guard lock(mutex_);
    if (!window_) return parts;
    const auto now = Clock::now();
    // The trail first: the frame taken off below joins it.
    parts.earlier = trail_.barsIn(screenRectOf(grab), now);
    parts.justOff = wish_.barsIn(onScreen_, screenRectOf(grab), now);
    if (parts.justOff.empty()) return parts;
    wish_.hide();
    w = window_;
  }
  // Sent, not posted: it runs before any move still queued, which then finds it hidden.
  DWORD_PTR result = 0;
  SendMessageTimeoutW(w, applyMessage, 0, 0, SMTO_NORMAL, static_cast<UINT>(offWait.count()), &result);
  // The composed screen shows it gone from the next frame on.
  DwmFlush();
  return parts;
}

}  // namespace rec
