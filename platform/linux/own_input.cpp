#include "platform/linux/own_input.h"

#include <algorithm>

namespace rec {

void OwnInput::expectClick(unsigned button, int x, int y, Clock::time_point now) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::erase_if(notes_, [now](const Note& n) { return n.until <= now; });
  notes_.push_back({button, x, y, true, now + kKeep});
  notes_.push_back({button, x, y, false, now + kKeep});
}

bool OwnInput::takeButton(unsigned button, int x, int y, bool pressed, Clock::time_point now) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::erase_if(notes_, [now](const Note& n) { return n.until <= now; });
  auto it = std::find_if(notes_.begin(), notes_.end(), [&](const Note& n) {
    return n.button == button && n.x == x && n.y == y && n.pressed == pressed;
  });
  if (it == notes_.end()) return false;
  notes_.erase(it);
  return true;
}

void OwnInput::typing(Clock::time_point now) {
  std::lock_guard<std::mutex> guard(mutex_);
  keysUntil_ = std::max(keysUntil_, now + kKeep);
}

bool OwnInput::keysOurs(Clock::time_point now) {
  std::lock_guard<std::mutex> guard(mutex_);
  return now < keysUntil_;
}

OwnInput& ownInput() {
  static OwnInput marker;
  return marker;
}

}  // namespace rec
