#pragma once
// Applications that did not answer a call in time, by bus name (the one spelling of an
// application's identity). While one cools down, every call to it answers at once as
// "the application does not answer" instead of waiting for the call's time-out again:
// a stopped application under the pointer would otherwise cost a second on every poll.
// The cool-down doubles while the application stays hung; its first answer ends it.
// Main thread only, as libatspi is.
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

  [[nodiscard]] bool coolingDown(const std::string& bus, Clock::time_point now = Clock::now()) const;
  // A call to it timed out: a cool-down starts, twice the last one if it was hung before.
  void timedOut(const std::string& bus, Clock::time_point now = Clock::now());
  void answered(const std::string& bus);
  // A new bus hands the old names out again.
  void clear() { apps_.clear(); }

 private:
  struct Hung {
    Clock::time_point until;
    Clock::duration coolDown;
  };
  std::unordered_map<std::string, Hung> apps_;
};

// The backend's one record.
HungApps& hungApps();

// The application the calls made in its scope go to: throws ApplicationNotAnswering at
// once while it cools down; a call in the scope that times out (throwIf), or a scope
// that lasted about a call's time-out, starts its cool-down, and a scope left in good
// time without an error counts as its answer.
class AskingApp {
 public:
  explicit AskingApp(std::string bus);
  ~AskingApp();
  AskingApp(const AskingApp&) = delete;
  AskingApp& operator=(const AskingApp&) = delete;
  // The bus of the innermost scope, "" outside any.
  static const std::string& current();
  // Called by throwIf for a call that timed out.
  static void noteTimeout();

 private:
  std::string bus_;
  const AskingApp* outer_;
  bool timedOut_ = false;
  int exceptions_;
  HungApps::Clock::time_point began_;
};

}  // namespace rec
