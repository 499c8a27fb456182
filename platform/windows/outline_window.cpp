#include "platform/windows/outline_window.h"

#include <system_error>
#include <thread>

#include "platform/platform_error.h"

namespace rec {
namespace {

constexpr int frameWidth = 3;
constexpr UINT_PTR closeTimer = 1;

LRESULT CALLBACK outlineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == closeTimer) DestroyWindow(window);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      RECT client;
      GetClientRect(window, &client);
      FillRect(dc, &client, red);
      DeleteObject(red);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

ATOM registerOutlineClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = outlineProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = outlineWindowClass;
  return RegisterClassExW(&windowClass);
}

void runOutline(RECT r, std::chrono::milliseconds duration) noexcept {
  static const ATOM windowClass = registerOutlineClass();
  if (!windowClass) return;
  InflateRect(&r, frameWidth, frameWidth);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  HWND window = CreateWindowExW(
      WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
      outlineWindowClass, L"", WS_POPUP, r.left, r.top, width, height, nullptr, nullptr,
      GetModuleHandleW(nullptr), nullptr);
  if (!window) return;
  SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
  (void)applyWindowRegion(window, frameShapedRegion(width, height, frameWidth));
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  SetTimer(window, closeTimer, static_cast<UINT>(duration.count()), nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (IsWindow(window)) DestroyWindow(window);
}

}  // namespace

HRGN frameShapedRegion(int width, int height, int thickness) {
  HRGN outer = CreateRectRgn(0, 0, width, height);
  HRGN inner = CreateRectRgn(thickness, thickness, width - thickness, height - thickness);
  if (outer && inner) CombineRgn(outer, outer, inner, RGN_DIFF);
  if (inner) DeleteObject(inner);
  return outer;
}

bool applyWindowRegion(HWND window, HRGN region) noexcept {
  if (!region) return false;
  // The window owns the region only once the call succeeds.
  if (SetWindowRgn(window, region, FALSE)) return true;
  DeleteObject(region);
  return false;
}

Outlines::~Outlines() {
  std::lock_guard lock(mutex_);
  for (Shown& shown : shown_) {
    // The quit reaches the thread once it has a message queue; until then, asked again.
    while (!shown.progress->done.load()) {
      if (const DWORD id = shown.progress->threadId.load()) PostThreadMessageW(id, WM_QUIT, 0, 0);
      Sleep(1);
    }
    shown.thread.join();
  }
}

void Outlines::show(const RECT& rectangle, std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  std::erase_if(shown_, [](Shown& shown) {
    if (!shown.progress->done.load()) return false;
    shown.thread.join();
    return true;
  });
  auto progress = std::make_shared<Progress>();
  shown_.reserve(shown_.size() + 1);  // so that nothing throws once the thread runs
  try {
    std::thread thread([rectangle, duration, progress] {
      progress->threadId.store(GetCurrentThreadId());
      runOutline(rectangle, duration);
      progress->done.store(true);
    });
    shown_.push_back({std::move(thread), std::move(progress)});
  } catch (const std::system_error& e) {
    throw PlatformError(std::string("the outline thread cannot start: ") + e.what());
  }
}

}  // namespace rec
