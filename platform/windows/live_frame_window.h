#pragma once
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/live_frame_look.h"

namespace rec {

// Window class of the live frame, so that tests can find it.
inline constexpr wchar_t liveFrameWindowClass[] = L"RecorderLiveFrame";

// The live frame: one layered, click-through, topmost window that never activates, shaped
// as a frame just outside the element under the pointer, on a thread of its own (started
// by the first frame). Unlike the outline it stays, moves with every new element, and is
// taken off the screen before a grab reads pixels under it.
class LiveFrameWindow {
 public:
  static constexpr std::chrono::milliseconds offWait{300};

  LiveFrameWindow() = default;
  ~LiveFrameWindow();
  LiveFrameWindow(const LiveFrameWindow&) = delete;
  LiveFrameWindow& operator=(const LiveFrameWindow&) = delete;

  // Each returns at once.
  void frame(const RECT& element);
  void showAgain();  // where it was, when it was anywhere
  void hide();
  // From the pointer's hook, at every move: hides the frame once the pointer has left it,
  // and only then posts to the frame's thread.
  void pointerAt(int x, int y);
  // Takes the frame off the screen when it lies over `grab`, before the screen is read
  // there, and waits for that (never beyond offWait). Returns the parts of its bars inside
  // the grab, and of where it lay until a moment ago: there the screen may show it until
  // what lies below is painted again.
  [[nodiscard]] FrameInGrab clearFor(const RECT& grab);

 private:
  void start();
  void apply() noexcept;  // on the frame's thread
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::mutex mutex_;
  LiveFrameWish wish_;
  std::optional<ScreenRect> onScreen_;  // the element framed now
  FrameTrail trail_;
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
  bool started_ = false;
  std::thread thread_;
};

}  // namespace rec
