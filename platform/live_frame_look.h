#pragma once
// How the live frame looks on every desktop, what it should show and until when, and how
// a grab waits for the screen to lose it where it lay (the application below has not
// painted there yet). The backends only draw it.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "image/image.h"
#include "platform/screen_rect.h"

namespace rec {

inline constexpr int kLiveFrameThickness = 2;
// Rare in applications, so that a grab can tell it has not been painted over yet.
inline constexpr std::array<std::uint8_t, 3> kLiveFrameColour{232, 0, 138};
// It goes by itself this long after the last frame or show again.
inline constexpr std::chrono::milliseconds kLiveFrameKeptFor{2000};
// A grab waits at most this long for the application to paint where the frame lay.
inline constexpr std::chrono::milliseconds kLiveFramePaintWait{150};
inline constexpr std::chrono::milliseconds kLiveFramePaintPoll{2};
// Where the frame lay is looked at in a grab this long after it left: it leaves as the
// pointer does, a poll (250 ms) or so before the grab, and a busy application paints late.
inline constexpr std::chrono::milliseconds kLiveFrameTrailFor{500};

// Whether a pixel of `image`, whose first pixel is the screen's (left, top), within the
// screen's [x0, x1) x [y0, y1) has the frame's colour (give or take a 16-bit screen's
// rounding).
[[nodiscard]] inline bool showsFrameColour(const Image& image, int left, int top, int x0, int y0, int x1, int y1) {
  constexpr int kRounding = 8;
  x0 = std::max(x0, left), y0 = std::max(y0, top);
  x1 = std::min(x1, left + image.width), y1 = std::min(y1, top + image.height);
  const auto& c = kLiveFrameColour;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y - top) * static_cast<std::size_t>(image.width) +
                                           static_cast<std::size_t>(x - left)) * 4];
      if (std::abs(p[0] - c[0]) <= kRounding && std::abs(p[1] - c[1]) <= kRounding &&
          std::abs(p[2] - c[2]) <= kRounding)
        return true;
    }
  return false;
}

// The bars of a frame `thickness` wide just outside `rect`: top, bottom, left, right.
[[nodiscard]] inline std::array<ScreenRect, 4> frameBars(const ScreenRect& r, int thickness = kLiveFrameThickness) {
  const int t = thickness;
  return {{
      {r.x - t, r.y - t, r.width + 2 * t, t},
      {r.x - t, r.y + r.height, r.width + 2 * t, t},
      {r.x - t, r.y, t, r.height},
      {r.x + r.width, r.y, t, r.height},
  }};
}

// The parts of the live frame around `framed` that lie inside `grab`.
[[nodiscard]] inline std::vector<ScreenRect> frameBarsIn(const ScreenRect& framed, const ScreenRect& grab) {
  std::vector<ScreenRect> parts;
  for (const ScreenRect& bar : frameBars(framed))
    if (const ScreenRect part = intersect(bar, grab); !part.empty()) parts.push_back(part);
  return parts;
}

// Whether a pixel of `image`, grabbed at `at`, inside `bar` (or one of `bars`) still shows
// the frame.
[[nodiscard]] inline bool showsFrame(const Image& image, const ScreenRect& at, const ScreenRect& bar) {
  return showsFrameColour(image, at.x, at.y, bar.x, bar.y, bar.x + bar.width, bar.y + bar.height);
}
[[nodiscard]] inline bool showsFrame(const Image& image, const ScreenRect& at, const std::vector<ScreenRect>& bars) {
  return std::any_of(bars.begin(), bars.end(), [&](const ScreenRect& bar) { return showsFrame(image, at, bar); });
}

// The time of a paint wait; tests give their own.
struct PaintWaitClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
};

// Grabs `rect` once the screen no longer shows the frame taken off it over `bars` (parts of
// the frame inside `rect`): only the bars are grabbed while it waits, small grabs a few
// pixels wide, never the whole rectangle. Gives up waiting after kLiveFramePaintWait.
template <class Grab>
[[nodiscard]] Image grabWithoutFrame(const ScreenRect& rect, std::vector<ScreenRect> bars, Grab&& grab,
                                     const PaintWaitClock& clock = {}) {
  const auto until = clock.now() + kLiveFramePaintWait;
  while (!bars.empty()) {
    std::erase_if(bars, [&](const ScreenRect& bar) { return !showsFrame(grab(bar), bar, bar); });
    if (bars.empty() || clock.now() >= until) break;
    clock.sleep(kLiveFramePaintPoll);
  }
  return grab(rect);
}

// The parts of the live frame inside a grab: where it was taken off for the grab just now
// (or a move under way takes it from), and where it lay until a moment ago. Both may show
// on the screen until the application below paints there; the second most likely has.
struct FrameInGrab {
  std::vector<ScreenRect> justOff;
  std::vector<ScreenRect> earlier;
};

// Grabs `rect` without the frame: the parts just taken off are waited for first, as
// grabWithoutFrame does; the earlier ones are looked at in the grab itself, and waited for
// (then `rect` grabbed again) only where they still show the frame.
template <class Grab>
[[nodiscard]] Image grabPastFrame(const ScreenRect& rect, FrameInGrab parts, Grab&& grab,
                                  const PaintWaitClock& clock = {}) {
  if (!parts.justOff.empty()) {
    for (const ScreenRect& bar : parts.earlier)
      if (std::find(parts.justOff.begin(), parts.justOff.end(), bar) == parts.justOff.end())
        parts.justOff.push_back(bar);
    return grabWithoutFrame(rect, std::move(parts.justOff), grab, clock);
  }
  Image image = grab(rect);
  std::erase_if(parts.earlier, [&](const ScreenRect& bar) { return !showsFrame(image, rect, bar); });
  if (parts.earlier.empty()) return image;
  return grabWithoutFrame(rect, std::move(parts.earlier), grab, clock);
}

// Where the frame lay until a moment ago (taken off, or moved): the screen may show it
// there until the application below has painted. Kept under its owner's lock.
class FrameTrail {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  void left(const ScreenRect& rect, TimePoint now) {
    std::erase_if(left_, [&](const Left& l) { return now >= l.until; });
    left_.push_back({rect, now + kLiveFrameTrailFor});
  }
  // The parts inside `grab` of each place it left less than kLiveFrameTrailFor ago.
  [[nodiscard]] std::vector<ScreenRect> barsIn(const ScreenRect& grab, TimePoint now) const {
    std::vector<ScreenRect> parts;
    for (const Left& l : left_)
      if (now < l.until)
        for (const ScreenRect& part : frameBarsIn(l.rect, grab)) parts.push_back(part);
    return parts;
  }

 private:
  struct Left {
    ScreenRect rect;
    TimePoint until;
  };
  std::vector<Left> left_;
};

// What the live frame should show: the element's rectangle until a while after it was
// last asked for, or nothing. Kept under its owner's lock; times come from the caller.
class LiveFrameWish {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  void frame(const ScreenRect& rect, TimePoint now) {
    rect_ = rect;
    shown_ = true;
    until_ = now + kLiveFrameKeptFor;
  }
  // Where it was, when it was anywhere; false when it never was.
  bool showAgain(TimePoint now) {
    if (!rect_) return false;
    shown_ = true;
    until_ = now + kLiveFrameKeptFor;
    return true;
  }
  void hide() { shown_ = false; }
  // Hides it once the pointer at (x, y) lies outside the rectangle shown (on the frame's own
  // bars too): the frame never lags around an element the pointer has left. True then.
  // Takes no time, for every move of the pointer.
  bool pointerLeft(int x, int y) {
    if (!shown_ || !rect_ || rect_->contains(x, y)) return false;
    shown_ = false;
    return true;
  }

  // The rectangle to frame at `now`; none when hidden or gone by itself.
  [[nodiscard]] std::optional<ScreenRect> at(TimePoint now) const {
    if (!shown_ || !rect_ || now >= until_) return std::nullopt;
    return rect_;
  }
  [[nodiscard]] TimePoint until() const { return until_; }

  // The parts of the frame inside `grab`, of the one on the screen and of a move asked
  // for and maybe under way.
  [[nodiscard]] std::vector<ScreenRect> barsIn(const std::optional<ScreenRect>& onScreen, const ScreenRect& grab,
                                               TimePoint now) const {
    std::vector<ScreenRect> parts;
    if (onScreen) parts = frameBarsIn(*onScreen, grab);
    if (const std::optional<ScreenRect> wanted = at(now); wanted && wanted != onScreen)
      for (const ScreenRect& part : frameBarsIn(*wanted, grab)) parts.push_back(part);
    return parts;
  }

 private:
  std::optional<ScreenRect> rect_;
  bool shown_ = false;
  TimePoint until_{};
};

}  // namespace rec
