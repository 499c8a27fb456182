#include "platform/linux/x11_outline.h"

#include <X11/Xutil.h>

#include <array>
#include <chrono>

#include "platform/linux/window_rule.h"
#include "platform/linux/x11_bars.h"
#include "platform/live_frame_look.h"
#include "platform/linux/x11_util.h"

namespace rec {
namespace {

constexpr int kThickness = 3;
constexpr auto kShownFor = std::chrono::seconds(2);

struct Outline {
  Display* display;
  std::array<Window, 4> windows{};

  Outline(Display* d, const ScreenRect& r) : display(d) {
    const std::array<ScreenRect, 4> bars = frameBars(r, kThickness);
    const int screen = DefaultScreen(d);
    XColor red{}, exact{};
    unsigned long pixel = 0xff0000;
    if (XAllocNamedColor(d, DefaultColormap(d, screen), "red", &red, &exact)) pixel = red.pixel;
    for (std::size_t i = 0; i < bars.size(); ++i) {
      if (bars[i].empty()) continue;
      windows[i] = makeBarWindow(d, bars[i], pixel);
      XMapRaised(d, windows[i]);
    }
    XFlush(d);
  }

  ~Outline() {
    for (Window w : windows)
      if (w != None) {
        XDestroyWindow(display, w);
        forgetOwnWindow(w);
      }
    XFlush(display);
  }
};

}  // namespace

OutlineDrawer::OutlineDrawer() : thread_([this] { run(); }) {}

OutlineDrawer::~OutlineDrawer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void OutlineDrawer::show(const ScreenRect& rect) {
  {
    std::lock_guard lock(mutex_);
    pending_ = rect;
  }
  wake_.notify_all();
}

void OutlineDrawer::run() noexcept {
  try {
    DisplayPtr display;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || pending_; });
      if (stopping_) return;
      ScreenRect rect = *pending_;
      pending_.reset();
      lock.unlock();
      if (!display) {
        try {
          display = openDisplay();
        } catch (...) {
          // No display now; a later request tries again.
        }
      }
      std::optional<Outline> outline;
      if (display) outline.emplace(display.get(), rect);
      lock.lock();
      wake_.wait_for(lock, kShownFor, [&] { return stopping_ || pending_; });
      lock.unlock();
      outline.reset();
      lock.lock();
    }
  } catch (...) {
    // Nothing leaves the thread; outlines stop appearing.
  }
}

}  // namespace rec
