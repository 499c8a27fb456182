#pragma once
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/screen_rect.h"

namespace rec {

// Shows a red frame around a screen rectangle for about two seconds, from a thread and X
// connection of its own, so that show() returns at once. A newer rectangle replaces the
// one on the screen. The frame's windows take no input: clicks pass through to what lies
// below.
class OutlineDrawer {
 public:
  OutlineDrawer();
  ~OutlineDrawer();
  OutlineDrawer(const OutlineDrawer&) = delete;
  OutlineDrawer& operator=(const OutlineDrawer&) = delete;

  void show(const ScreenRect& rect);

 private:
  void run() noexcept;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<ScreenRect> pending_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace rec
