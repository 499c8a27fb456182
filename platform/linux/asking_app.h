#pragma once
// The Linux backend's record of applications that did not answer, by bus name (the one
// spelling of an application's identity), and the scope that says which one a walk or
// an element's reads are asking. Main thread only, as libatspi is.
#include <chrono>
#include <string>

#include "platform/hung_apps.h"

namespace rec {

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
