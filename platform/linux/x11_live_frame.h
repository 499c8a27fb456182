#pragma once
// The live frame: four bars just outside the element under the pointer while the page
// polls, drawn as the outline is (override-redirect windows with an empty input shape,
// registered as our own so that no search finds them), from a thread and X connection of
// its own. Unlike the outline it stays, moves with every new element, and is taken off
// the screen before a grab reads pixels under it.
#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "image/image.h"
#include "platform/live_frame_look.h"
#include "platform/linux/screen_rect.h"

namespace rec {

// The bars of a frame `thickness` wide just outside `rect`: top, bottom, left, right.
[[nodiscard]] std::array<ScreenRect, 4> frameBars(const ScreenRect& rect, int thickness);

// A window of a frame's bars: override-redirect, of one colour, with an empty input shape
// (the pointer and its clicks go to the windows below), noted as our own (forgetOwnWindow
// it when it goes); not mapped yet.
[[nodiscard]] Window makeBarWindow(Display* d, const ScreenRect& at, unsigned long pixel);

// Whether a pixel of `image`, grabbed at `at`, inside one of `bars` still shows the frame.
[[nodiscard]] bool showsFrame(const Image& image, const ScreenRect& at, const std::vector<ScreenRect>& bars);

class LiveFrame {
 public:
  static constexpr int kThickness = kLiveFrameThickness;
  // It goes by itself this long after the last frame() or showAgain().
  static constexpr std::chrono::milliseconds kKeptFor{2000};

  LiveFrame();
  ~LiveFrame();
  LiveFrame(const LiveFrame&) = delete;
  LiveFrame& operator=(const LiveFrame&) = delete;

  // Each returns at once.
  void frame(const ScreenRect& rect);
  void showAgain();  // where it was, when it was anywhere
  void hide();
  // Takes the frame off the screen, when a bar of it lies over `grab`, before the screen
  // is read there; waits for that (a moment, and never beyond kOffWait). Returns the bars
  // that lay over it: there the screen shows the frame until what lies below is painted.
  [[nodiscard]] std::vector<ScreenRect> clearFor(const ScreenRect& grab);
  static constexpr std::chrono::milliseconds kOffWait{300};

 private:
  struct Wanted {
    bool shown = false;
    std::optional<ScreenRect> rect;
    std::chrono::steady_clock::time_point until{};
  };
  void want(Wanted next);
  void run() noexcept;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Wanted wanted_;
  std::uint64_t asked_ = 0;    // changes of wanted_
  std::uint64_t applied_ = 0;  // of those, on the screen (or given up)
  std::optional<ScreenRect> onScreen_;  // the rectangle framed now
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace rec
