#include "platform/linux/x11_live_frame.h"

#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "platform/linux/window_rule.h"
#include "platform/linux/x11_util.h"

namespace rec {

std::array<ScreenRect, 4> frameBars(const ScreenRect& r, int t) {
  return {{
      {r.x - t, r.y - t, r.width + 2 * t, t},
      {r.x - t, r.y + r.height, r.width + 2 * t, t},
      {r.x - t, r.y, t, r.height},
      {r.x + r.width, r.y, t, r.height},
  }};
}

Window makeBarWindow(Display* d, const ScreenRect& at, unsigned long pixel) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = pixel;
  attributes.border_pixel = pixel;
  const int screen = DefaultScreen(d);
  const Window w = XCreateWindow(d, RootWindow(d, screen), at.x, at.y, static_cast<unsigned>(at.width),
                                 static_cast<unsigned>(at.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel | CWBorderPixel, &attributes);
  int shapeEvent = 0, shapeError = 0;
  if (XShapeQueryExtension(d, &shapeEvent, &shapeError))
    XShapeCombineRectangles(d, w, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  noteOwnWindow(w);
  return w;
}

bool showsFrame(const Image& image, const ScreenRect& at, const std::vector<ScreenRect>& bars) {
  for (const ScreenRect& bar : bars)
    if (showsFrameColour(image, at.x, at.y, bar.x, bar.y, bar.x + bar.width, bar.y + bar.height)) return true;
  return false;
}

namespace {

using Clock = std::chrono::steady_clock;

// The four bar windows, made once and moved, mapped and unmapped from then on.
struct Bars {
  Display* display = nullptr;
  std::array<Window, 4> windows{};

  explicit Bars(Display* d) : display(d) {
    const int screen = DefaultScreen(d);
    XColor colour{};
    colour.red = static_cast<unsigned short>(kLiveFrameColour[0] * 257);
    colour.green = static_cast<unsigned short>(kLiveFrameColour[1] * 257);
    colour.blue = static_cast<unsigned short>(kLiveFrameColour[2] * 257);
    unsigned long pixel = (static_cast<unsigned long>(kLiveFrameColour[0]) << 16) |
                          (static_cast<unsigned long>(kLiveFrameColour[1]) << 8) | kLiveFrameColour[2];
    if (XAllocColor(d, DefaultColormap(d, screen), &colour)) pixel = colour.pixel;
    for (Window& w : windows) w = makeBarWindow(d, {0, 0, 1, 1}, pixel);
  }

  ~Bars() {
    if (displayLost()) return;
    for (Window w : windows) {
      XDestroyWindow(display, w);
      forgetOwnWindow(w);
    }
    XFlush(display);
  }

  void show(const ScreenRect& rect) {
    const std::array<ScreenRect, 4> bars = frameBars(rect, LiveFrame::kThickness);
    for (std::size_t i = 0; i < bars.size(); ++i) {
      if (bars[i].empty()) {
        XUnmapWindow(display, windows[i]);
        continue;
      }
      XMoveResizeWindow(display, windows[i], bars[i].x, bars[i].y, static_cast<unsigned>(bars[i].width),
                        static_cast<unsigned>(bars[i].height));
      XMapRaised(display, windows[i]);
    }
    XSync(display, False);
  }

  void hide() {
    for (Window w : windows) XUnmapWindow(display, w);
    XSync(display, False);
  }
};

}  // namespace

LiveFrame::LiveFrame() : thread_([this] { run(); }) {}

LiveFrame::~LiveFrame() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LiveFrame::want(Wanted next) {
  {
    std::lock_guard lock(mutex_);
    wanted_ = next;
    ++asked_;
  }
  wake_.notify_all();
}

void LiveFrame::frame(const ScreenRect& rect) { want({true, rect, Clock::now() + kKeptFor}); }

void LiveFrame::showAgain() {
  std::optional<ScreenRect> last;
  {
    std::lock_guard lock(mutex_);
    last = wanted_.rect;
  }
  if (last) want({true, last, Clock::now() + kKeptFor});
}

void LiveFrame::hide() {
  std::optional<ScreenRect> last;
  {
    std::lock_guard lock(mutex_);
    last = wanted_.rect;
  }
  want({false, last, {}});
}

std::vector<ScreenRect> LiveFrame::clearFor(const ScreenRect& grab) {
  std::unique_lock lock(mutex_);
  std::vector<ScreenRect> over;
  auto overlapping = [&](const std::optional<ScreenRect>& framed) {
    if (!framed) return;
    for (const ScreenRect& bar : frameBars(*framed, kThickness))
      if (!intersect(bar, grab).empty()) over.push_back(bar);
  };
  overlapping(onScreen_);
  // A move asked for and maybe under way.
  if (wanted_.shown && wanted_.rect != onScreen_) overlapping(wanted_.rect);
  if (over.empty()) return over;
  wanted_.shown = false;
  const std::uint64_t asked = ++asked_;
  wake_.notify_all();
  done_.wait_for(lock, kOffWait, [&] { return stopping_ || applied_ >= asked; });
  return over;
}

void LiveFrame::run() noexcept {
  std::unique_lock lock(mutex_);
  try {
    DisplayPtr display;
    std::optional<Bars> bars;
    for (;;) {
      auto due = [&] {
        return stopping_ || asked_ != applied_ || (onScreen_ && Clock::now() >= wanted_.until);
      };
      if (onScreen_)
        wake_.wait_until(lock, wanted_.until, due);
      else
        wake_.wait(lock, due);
      if (stopping_) break;
      if (!due()) continue;
      const std::uint64_t asked = asked_;
      const std::optional<ScreenRect> rect =
          wanted_.shown && Clock::now() < wanted_.until ? wanted_.rect : std::nullopt;
      const bool wasShown = onScreen_.has_value();
      lock.unlock();
      bool shown = false;
      if (!displayLost()) {
        if (!display && rect) {
          try {
            display = openDisplay();
          } catch (...) {
            // No display now; a later frame tries again.
          }
        }
        if (display) {
          if (!bars) bars.emplace(display.get());
          if (rect) {
            bars->show(*rect);
            shown = true;
          } else if (wasShown) {
            bars->hide();
          }
        }
      }
      lock.lock();
      onScreen_ = shown ? rect : std::nullopt;
      applied_ = asked;
      done_.notify_all();
    }
    lock.unlock();
    bars.reset();
  } catch (...) {
    // Nothing leaves the thread; the frame stops appearing, and no one waits for it.
    if (!lock.owns_lock()) lock.lock();
    onScreen_.reset();
    applied_ = ~std::uint64_t{0};
    done_.notify_all();
  }
}

}  // namespace rec
