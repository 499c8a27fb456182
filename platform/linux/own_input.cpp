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

void OwnInput::expectKeys(const std::vector<unsigned>& keys, Clock::time_point now) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::erase_if(keys_, [now](const KeyNote& n) { return n.until <= now; });
  for (unsigned key : keys) keys_.push_back({key, now + kKeep});
}

bool OwnInput::takeKey(unsigned key, bool escape, Clock::time_point now) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::erase_if(keys_, [now](const KeyNote& n) { return n.until <= now; });
  // A spare key stands for any key only when it is the next due: else a user's key would
  // take it and the notes before it.
  auto it = std::find_if(keys_.begin(), keys_.end(), [&](const KeyNote& n) {
    return n.key == key || (n.key == kSpareKey && !escape && &n == &keys_.front());
  });
  if (it == keys_.end()) return false;
  keys_.erase(keys_.begin(), it + 1);
  return true;
}

OwnInput& ownInput() {
  static OwnInput marker;
  return marker;
}

}  // namespace rec
