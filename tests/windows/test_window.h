#pragma once
#include <windows.h>

#include <atomic>
#include <thread>

namespace rec::test {

// A topmost window of one solid colour on a thread of its own, which counts the
// left-button presses it receives.
class TestWindow {
 public:
  static constexpr COLORREF colour = RGB(0x20, 0x80, 0xC0);

  explicit TestWindow(RECT frame, const wchar_t* title = L"Recorder test window");
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  ~TestWindow();

  [[nodiscard]] HWND handle() const { return window_; }
  [[nodiscard]] int clicks() const { return clicks_.load(); }
  // The window's client area in screen coordinates.
  [[nodiscard]] RECT clientRect() const;
  // The window's thread stops answering, as a hung application's does, until resume().
  void hang();
  void resume();

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::atomic<int> clicks_{0};
  HANDLE resumed_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HWND window_ = nullptr;
  std::thread thread_;
};

// Polls `condition` until it holds or `timeoutMs` has passed, pumping nothing.
template <class Condition>
bool waitFor(Condition condition, int timeoutMs = 5000) {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (condition()) return true;
    Sleep(10);
  }
  return condition();
}

// Synthesised input through SendInput.
void sendMouseMove(int x, int y);
void sendMouseButton(DWORD flag);  // MOUSEEVENTF_LEFTDOWN, ...
void sendKey(WORD virtualKey);     // down and up
void sendText(const wchar_t* text);

}  // namespace rec::test
