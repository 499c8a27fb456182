#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rec {

// Window class of the outline, so that tests can find it.
inline constexpr wchar_t outlineWindowClass[] = L"RecorderElementOutline";

// Gives `region` to `window` as its shape; frees it when the window does not take it.
bool applyWindowRegion(HWND window, HRGN region) noexcept;
// A frame-shaped region `thickness` wide: the rectangle 0, 0, width, height minus its inside.
[[nodiscard]] HRGN frameShapedRegion(int width, int height, int thickness);

// The outlines shown, each a topmost, click-through red frame on a thread of its own.
// Destroying it ends those still shown and joins their threads, so that none outlives
// the program's objects.
class Outlines {
 public:
  Outlines() = default;
  Outlines(const Outlines&) = delete;
  Outlines& operator=(const Outlines&) = delete;
  ~Outlines();

  // Shows a frame around `rectangle` for `duration` and returns at once. Throws
  // PlatformError when the thread cannot start.
  void show(const RECT& rectangle, std::chrono::milliseconds duration = std::chrono::milliseconds(2000));

 private:
  struct Progress {
    std::atomic<DWORD> threadId{0};
    std::atomic<bool> done{false};
  };
  struct Shown {
    std::thread thread;
    std::shared_ptr<Progress> progress;
  };
  std::mutex mutex_;
  std::vector<Shown> shown_;
};

}  // namespace rec
