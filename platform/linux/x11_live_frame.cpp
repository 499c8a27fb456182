#include "platform/linux/x11_live_frame.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <system_error>

#include "platform/linux/window_rule.h"
#include "platform/linux/x11_bars.h"
#include "platform/linux/x11_util.h"

namespace rec {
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
    const std::array<ScreenRect, 4> bars = frameBars(rect);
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

LiveFrame::~LiveFrame() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// The thread starts with the first frame: a recorder whose page never asks for one has none.
void LiveFrame::changed(std::unique_lock<std::mutex>& lock) {
  ++asked_;
  if (!thread_.joinable() && applied_ != ~std::uint64_t{0}) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      applied_ = ~std::uint64_t{0};  // no thread: no frame, and no one waits for one
    }
  }
  lock.unlock();
  wake_.notify_all();
}

void LiveFrame::frame(const ScreenRect& rect) {
  std::unique_lock lock(mutex_);
  wish_.frame(rect, Clock::now());
  changed(lock);
}

void LiveFrame::showAgain() {
  std::unique_lock lock(mutex_);
  if (wish_.showAgain(Clock::now())) changed(lock);
}

void LiveFrame::hide() {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) return;  // never shown
  wish_.hide();
  changed(lock);
}

void LiveFrame::pointerAt(int x, int y) {
  std::unique_lock lock(mutex_);
  if (wish_.pointerLeft(x, y)) changed(lock);
}

FrameInGrab LiveFrame::clearFor(const ScreenRect& grab) {
  std::unique_lock lock(mutex_);
  const auto now = Clock::now();
  // The trail first: the frame taken off below joins it.
  FrameInGrab parts;
  parts.earlier = trail_.barsIn(grab, now);
  parts.justOff = wish_.barsIn(onScreen_, grab, now);
  if (parts.justOff.empty()) return parts;
  wish_.hide();
  const std::uint64_t asked = ++asked_;
  wake_.notify_all();
  done_.wait_for(lock, kOffWait, [&] { return stopping_ || applied_ >= asked; });
  return parts;
}

void LiveFrame::run() noexcept {
  std::unique_lock lock(mutex_);
  try {
    DisplayPtr display;
    std::optional<Bars> bars;
    for (;;) {
      auto due = [&] {
        return stopping_ || asked_ != applied_ || (onScreen_ && Clock::now() >= wish_.until());
      };
      if (onScreen_)
        wake_.wait_until(lock, wish_.until(), due);
      else
        wake_.wait(lock, due);
      if (stopping_) break;
      if (!due()) continue;
      const std::uint64_t asked = asked_;
      const std::optional<ScreenRect> rect = wish_.at(Clock::now());
      const std::optional<ScreenRect> was = onScreen_;
      lock.unlock();
      bool shown = false;
      if (rect && rect == was) {
        shown = true;  // kept longer where it is: nothing to move
      } else if (!displayLost()) {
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
          } else if (was) {
            bars->hide();
          }
        }
      }
      lock.lock();
      if (was && (!shown || rect != was)) trail_.left(*was, Clock::now());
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
