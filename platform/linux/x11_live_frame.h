#pragma once
// The live frame: four bars just outside the element under the pointer while the page
// polls, drawn as the outline is (override-redirect windows with an empty input shape,
// registered as our own so that no search finds them), from a thread and X connection of
// its own, started by the first frame. Unlike the outline it stays, moves with every new
// element, and is taken off the screen before a grab reads pixels under it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/live_frame_look.h"
#include "platform/linux/screen_rect.h"

namespace rec {

class LiveFrame {
 public:
  LiveFrame() = default;
  ~LiveFrame();
  LiveFrame(const LiveFrame&) = delete;
  LiveFrame& operator=(const LiveFrame&) = delete;

  // Each returns at once.
  void frame(const ScreenRect& rect);
  void showAgain();  // where it was, when it was anywhere
  void hide();
  // From the pointer's hook, at every move: hides the frame once the pointer has left it.
  // Wakes the frame's thread only then; no X call, no allocation.
  void pointerAt(int x, int y);
  // Takes the frame off the screen, when a bar of it lies over `grab`, before the screen
  // is read there; waits for that (a moment, and never beyond kOffWait). Returns the parts
  // of the bars inside `grab`, and of where it lay until a moment ago: there the screen
  // shows the frame until what lies below is painted.
  [[nodiscard]] FrameInGrab clearFor(const ScreenRect& grab);
  static constexpr std::chrono::milliseconds kOffWait{300};

 private:
  void changed(std::unique_lock<std::mutex>& lock);
  void run() noexcept;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  LiveFrameWish wish_;
  std::uint64_t asked_ = 0;    // changes of wish_
  std::uint64_t applied_ = 0;  // of those, on the screen (or given up)
  std::optional<ScreenRect> onScreen_;  // the rectangle framed now
  FrameTrail trail_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace rec
