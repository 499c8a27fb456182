#pragma once
// When the next attempt to reach a lost accessibility bus is due: at once when the loss is
// seen, then after 100 ms, doubling after each failed attempt up to 2 s. Attempts are made
// by the polls and presses that come along, never by waiting, so a request is held up by
// one attempt at most.
#include <algorithm>
#include <chrono>

namespace rec {

class ReconnectBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirst{100};
  static constexpr std::chrono::milliseconds kLongest{2000};

  void lost(Clock::time_point now) {
    next_ = now;
    wait_ = kFirst;
  }
  [[nodiscard]] bool due(Clock::time_point now) const { return now >= next_; }
  void failed(Clock::time_point now) {
    next_ = now + wait_;
    wait_ = std::min<std::chrono::milliseconds>(wait_ * 2, kLongest);
  }
  [[nodiscard]] Clock::time_point next() const { return next_; }

 private:
  Clock::time_point next_{};
  std::chrono::milliseconds wait_ = kFirst;
};

}  // namespace rec
