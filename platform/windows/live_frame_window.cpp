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

bool overlaps(const RECT& a, const RECT& b) {
  RECT both{};
  return IntersectRect(&both, &a, &b) != FALSE;
}

RECT outerOf(RECT element) {
  InflateRect(&element, kLiveFrameThickness, kLiveFrameThickness);
  return element;
}

// Whether the ring of `outer` (its inside left out) lies over `grab`.
bool ringOver(const RECT& outer, const RECT& grab) {
  if (!overlaps(outer, grab)) return false;
  RECT inner = outer;
  InflateRect(&inner, -kLiveFrameThickness, -kLiveFrameThickness);
  return !(grab.left >= inner.left && grab.top >= inner.top && grab.right <= inner.right && grab.bottom <= inner.bottom);
}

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

void LiveFrameWindow::want(Wanted next) {
  HWND w = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!started_ && next.shown) start();
    wanted_ = next;
    w = window_;
  }
  if (w) PostMessageW(w, applyMessage, 0, 0);
}

void LiveFrameWindow::frame(const RECT& element) { want({true, element, Clock::now() + keptFor}); }

void LiveFrameWindow::showAgain() {
  std::optional<RECT> last;
  {
    std::lock_guard lock(mutex_);
    last = wanted_.element;
  }
  if (last) want({true, last, Clock::now() + keptFor});
}

void LiveFrameWindow::hide() {
  std::optional<RECT> last;
  {
    std::lock_guard lock(mutex_);
    last = wanted_.element;
  }
  want({false, last, {}});
}

void LiveFrameWindow::apply() noexcept {
  Wanted wanted;
  {
    std::lock_guard lock(mutex_);
    wanted = wanted_;
  }
  const auto now = Clock::now();
  HWND w = window_;
  if (!wanted.shown || !wanted.element || now >= wanted.until) {
    KillTimer(w, expireTimer);
    ShowWindow(w, SW_HIDE);
    std::lock_guard lock(mutex_);
    onScreen_.reset();
    return;
  }
  const RECT outer = outerOf(*wanted.element);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  std::optional<RECT> shown;
  {
    std::lock_guard lock(mutex_);
    shown = onScreen_;
  }
  if (!shown || !EqualRect(&*shown, &outer)) {
    SetWindowPos(w, HWND_TOPMOST, outer.left, outer.top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    (void)applyWindowRegion(w, frameShapedRegion(width, height, kLiveFrameThickness));
    InvalidateRect(w, nullptr, TRUE);
  } else {
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wanted.until - now).count();
  SetTimer(w, expireTimer, static_cast<UINT>(left > 0 ? left : 1), nullptr);
  std::lock_guard lock(mutex_);
  onScreen_ = outer;
}

std::optional<RECT> LiveFrameWindow::clearFor(const RECT& grab) {
  HWND w = nullptr;
  std::optional<RECT> over;
  {
    std::lock_guard lock(mutex_);
    if (!window_) return std::nullopt;
    if (onScreen_ && ringOver(*onScreen_, grab)) over = onScreen_;
    // A move asked for and maybe under way.
    if (!over && wanted_.shown && wanted_.element && ringOver(outerOf(*wanted_.element), grab))
      over = outerOf(*wanted_.element);
    if (!over) return std::nullopt;
    wanted_.shown = false;
    w = window_;
  }
  // Sent, not posted: it runs before any move still queued, which then finds it hidden.
  DWORD_PTR result = 0;
  SendMessageTimeoutW(w, applyMessage, 0, 0, SMTO_NORMAL, static_cast<UINT>(offWait.count()), &result);
  // The composed screen shows it gone from the next frame on.
  DwmFlush();
  return over;
}

}  // namespace rec
