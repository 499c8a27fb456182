#include "platform/linux/asking_app.h"

#include <algorithm>
#include <exception>

#include "platform/linux/linux_runtime.h"
#include "platform/platform_error.h"

namespace rec {
namespace {

thread_local AskingApp* innermost = nullptr;

// Many of libatspi's calls drop their errors (a state set, an interface) and a burst's
// late replies are only missing: a scope that took about a call's time-out waited for
// one that did not come (no walk of an application that answers takes that long).
constexpr auto kWaitedOut = std::chrono::milliseconds(kAtspiCallTimeoutMs);

}  // namespace

HungApps& hungApps() {
  static HungApps apps;
  return apps;
}

AskingApp::AskingApp(std::string bus)
    : bus_(std::move(bus)), outer_(innermost), exceptions_(std::uncaught_exceptions()), began_(HungApps::Clock::now()) {
  if (hungApps().coolingDown(bus_)) throw ApplicationNotAnswering(kApplicationNotAnswering);
  innermost = this;
}

AskingApp::~AskingApp() {
  innermost = const_cast<AskingApp*>(outer_);
  if (timedOut_) return;
  if (HungApps::Clock::now() - began_ >= kWaitedOut) {
    hungApps().timedOut(bus_);
    return;
  }
  // Left by its own failure (no answer may have come) or by success (one did).
  if (std::uncaught_exceptions() == exceptions_) hungApps().answered(bus_);
}

const std::string& AskingApp::current() {
  static const std::string none;
  return innermost ? innermost->bus_ : none;
}

void AskingApp::noteTimeout() {
  if (!innermost || innermost->timedOut_) return;
  innermost->timedOut_ = true;
  hungApps().timedOut(innermost->bus_);
}

}  // namespace rec
