#pragma once
#include <functional>
#include <string>

#include "platform/platform_error.h"

namespace rec {

enum class MouseButton { left, right, middle, other };

struct MouseCallbacks {
  std::function<void(int x, int y)> on_move;
  std::function<void(int x, int y, MouseButton button, bool pressed)> on_click;
  std::function<void(int x, int y, int dx, int dy)> on_scroll;
  // The hook ended by itself, for good (the desktop went away): why, on the hook's thread.
  std::function<void(const std::string& why)> on_lost;
};

// Global, observe-only mouse hook. start() throws PlatformError when the hook cannot
// be installed; once started, callbacks arrive on one thread of the hook's own, one at
// a time and in event order.
class MouseHook {
 public:
  virtual ~MouseHook() = default;
  virtual void start(MouseCallbacks callbacks) = 0;
  virtual void stop() noexcept = 0;
};

// Global, observe-only keyboard hook: key-down events by key name ("esc" for Escape),
// on a thread of its own. registerKeyDown() throws PlatformError on failure.
class KeyHook {
 public:
  virtual ~KeyHook() = default;
  virtual void registerKeyDown(std::function<void(const std::string& key)> callback) = 0;
  virtual void stop() noexcept = 0;
};

}  // namespace rec
