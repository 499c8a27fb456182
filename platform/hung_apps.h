#pragma once
// Applications that did not answer a call in time, by a key that names one (the bus name
// on Linux, the process on Windows). While one cools down, every call to it answers at
// once as "the application does not answer" instead of waiting for the call's time-out
// again: a stopped application under the pointer would otherwise cost the time-out on
// every poll. The cool-down doubles while the application stays hung; its first answer
// ends it. Not thread-safe: each backend keeps one on the thread that asks.
#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_map>

namespace rec {

inline constexpr const char* kApplicationNotAnswering = "the application does not answer";

class HungApps {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kFirstCoolDown{2};
  static constexpr std::chrono::seconds kLongestCoolDown{32};

  [[nodiscard]] bool coolingDown(const std::string& app, Clock::time_point now = Clock::now()) const {
    if (app.empty()) return false;
    const auto it = apps_.find(app);
    return it != apps_.end() && now < it->second.until;
  }
  // Whether any application cools down: when none does, nothing needs looking up.
  [[nodiscard]] bool anyCoolingDown(Clock::time_point now = Clock::now()) const {
    return std::any_of(apps_.begin(), apps_.end(), [now](const auto& app) { return now < app.second.until; });
  }
  // A call to it timed out: a cool-down starts, twice the last one if it was hung before.
  void timedOut(const std::string& app, Clock::time_point now = Clock::now()) {
    if (app.empty()) return;
    auto [it, fresh] = apps_.try_emplace(app, Hung{now, Clock::duration(kFirstCoolDown)});
    if (!fresh) it->second.coolDown = std::min<Clock::duration>(it->second.coolDown * 2, kLongestCoolDown);
    it->second.until = now + it->second.coolDown;
  }
  void answered(const std::string& app) { apps_.erase(app); }
  // A new connection (a new bus hands the old names out again).
  void clear() { apps_.clear(); }

 private:
  struct Hung {
    Clock::time_point until;
    Clock::duration coolDown;
  };
  std::unordered_map<std::string, Hung> apps_;
};

}  // namespace rec
