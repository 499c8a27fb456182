// The cool-down of an application that did not answer in time: its first time-out, the
// answers during the cool-down, its doubling while it stays hung, and its end at the
// first answer; the scope of a call that says which application timed out.
#include <gtest/gtest.h>

#include "platform/linux/asking_app.h"
#include "platform/platform_error.h"

namespace rec {
namespace {

using namespace std::chrono_literals;
using Clock = HungApps::Clock;

TEST(HungApps, CoolsDownAfterATimeOutDoublingWhileHungUntilTheFirstAnswer) {
  HungApps apps;
  const Clock::time_point t0{};
  struct Step {
    const char* what;
    enum { timeOut, answer, none } event;
    Clock::duration at;            // when the event (if any) and the check happen
    bool coolingDown;              // of ":1.5" after it
  };
  const Step steps[] = {
      {"never hung", Step::none, 0s, false},
      {"first time-out", Step::timeOut, 0s, true},
      {"within the first cool-down", Step::none, 1999ms, true},
      {"after it: asked again", Step::none, 2s, false},
      {"hung still: twice as long", Step::timeOut, 2s, true},
      {"within the second", Step::none, 5999ms, true},
      {"after the second", Step::none, 6s, false},
      {"hung still: four times", Step::timeOut, 6s, true},
      {"within the third", Step::none, 13999ms, true},
      {"it answers", Step::answer, 14s, false},
      {"hung again: the first cool-down again", Step::timeOut, 20s, true},
      {"after two seconds", Step::none, 22s, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.event == Step::timeOut) apps.timedOut(":1.5", t0 + s.at);
    if (s.event == Step::answer) apps.answered(":1.5");
    EXPECT_EQ(apps.coolingDown(":1.5", t0 + s.at), s.coolingDown);
    EXPECT_FALSE(apps.coolingDown(":1.6", t0 + s.at)) << "another application";
    EXPECT_EQ(apps.anyCoolingDown(t0 + s.at), s.coolingDown) << "any application";
  }
  // The cool-down stops growing at its bound.
  for (int i = 0; i < 10; ++i) apps.timedOut(":1.7", t0 + 100s * i);
  EXPECT_TRUE(apps.coolingDown(":1.7", t0 + 900s + HungApps::kLongestCoolDown - 1ms));
  EXPECT_FALSE(apps.coolingDown(":1.7", t0 + 900s + HungApps::kLongestCoolDown));
  EXPECT_TRUE(apps.anyCoolingDown(t0 + 900s + HungApps::kLongestCoolDown - 1ms));
  apps.clear();
  EXPECT_FALSE(apps.coolingDown(":1.5", t0 + 20s));
  EXPECT_FALSE(apps.anyCoolingDown(t0 + 20s));
}

TEST(HungApps, AScopeRefusesAtOnceWhileItsApplicationCoolsDownAndEndsItByAnAnswer) {
  hungApps().clear();
  {
    const AskingApp asking(":1.9");
    EXPECT_EQ(AskingApp::current(), ":1.9");
    {
      const AskingApp inner(":1.10");
      EXPECT_EQ(AskingApp::current(), ":1.10");
      AskingApp::noteTimeout();  // as throwIf does for a call that timed out
    }
    EXPECT_EQ(AskingApp::current(), ":1.9");
  }
  EXPECT_EQ(AskingApp::current(), "");
  EXPECT_TRUE(hungApps().coolingDown(":1.10"));
  EXPECT_FALSE(hungApps().coolingDown(":1.9"));
  try {
    const AskingApp asking(":1.10");
    ADD_FAILURE() << "a cooling application was asked";
  } catch (const ApplicationNotAnswering& e) {
    EXPECT_STREQ(e.what(), kApplicationNotAnswering);
  }
  // A scope left by success is an answer: the next time-out starts from two seconds.
  hungApps().answered(":1.10");
  { const AskingApp asking(":1.10"); }
  EXPECT_FALSE(hungApps().coolingDown(":1.10"));
  hungApps().clear();
}

}  // namespace
}  // namespace rec
