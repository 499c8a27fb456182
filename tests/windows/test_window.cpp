#include "tests/windows/test_window.h"

#include <future>

namespace rec::test {
namespace {

constexpr wchar_t windowClass[] = L"RecorderTestWindow";
constexpr UINT msgHang = WM_APP + 1;

void send(INPUT input) { SendInput(1, &input, sizeof(INPUT)); }

}  // namespace

LRESULT CALLBACK TestWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_LBUTTONDOWN:
      if (self) ++self->clicks_;
      return 0;
    case msgHang:
      if (self) WaitForSingleObject(self->resumed_, INFINITE);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

TestWindow::TestWindow(RECT frame, const wchar_t* title) {
  std::promise<HWND> created;
  auto ready = created.get_future();
  thread_ = std::thread([this, frame, title, &created] {
    static const ATOM atom = [] {
      WNDCLASSEXW c{};
      c.cbSize = sizeof c;
      c.lpfnWndProc = windowProc;
      c.hInstance = GetModuleHandleW(nullptr);
      c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      c.hbrBackground = CreateSolidBrush(colour);
      c.lpszClassName = windowClass;
      return RegisterClassExW(&c);
    }();
    HWND window = atom ? CreateWindowExW(WS_EX_TOPMOST, windowClass, title, WS_POPUP | WS_VISIBLE,
                                         frame.left, frame.top, frame.right - frame.left,
                                         frame.bottom - frame.top, nullptr, nullptr,
                                         GetModuleHandleW(nullptr), this)
                       : nullptr;
    if (window) UpdateWindow(window);
    created.set_value(window);
    if (!window) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  });
  window_ = ready.get();
}

TestWindow::~TestWindow() {
  resume();
  if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
  thread_.join();
  CloseHandle(resumed_);
}

void TestWindow::hang() {
  ResetEvent(resumed_);
  PostMessageW(window_, msgHang, 0, 0);
  // Hung once the thread has taken the message and waits.
  DWORD_PTR ignored = 0;
  while (SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_BLOCK, 50, &ignored)) Sleep(10);
}

void TestWindow::resume() { SetEvent(resumed_); }

RECT TestWindow::clientRect() const {
  RECT r{};
  GetClientRect(window_, &r);
  MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void sendMouseMove(int x, int y) {
  // Absolute coordinates are normalised to 0..65535 over the primary screen and mapped
  // back by truncation: round up so that the pixel comes back exact.
  const long long width = GetSystemMetrics(SM_CXSCREEN);
  const long long height = GetSystemMetrics(SM_CYSCREEN);
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = static_cast<LONG>((x * 65536LL + width - 1) / width);
  input.mi.dy = static_cast<LONG>((y * 65536LL + height - 1) / height);
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  send(input);
}

void sendMouseButton(DWORD flag) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flag;
  send(input);
}

void sendKey(WORD virtualKey) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  send(input);
  input.ki.dwFlags = KEYEVENTF_KEYUP;
  send(input);
}

void sendText(const wchar_t* text) {
  for (const wchar_t* c = text; *c; ++c) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = *c;
    input.ki.dwFlags = KEYEVENTF_UNICODE;
    send(input);
    input.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    send(input);
  }
}

}  // namespace rec::test
