#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capture/element_capture.h"
#include "tests/support/recorder_fixture.h"

namespace rec {
namespace {

class LiveFrame : public ::testing::Test {
 protected:
  RecorderFixture f;
  SampleScene scene = addSampleScene(f.desktop);

  void SetUp() override {
    f.desktop.pointAt(scene.button);
    f.startDesktop();
  }
};

TEST_F(LiveFrame, FollowsWhatEachPollCaptures) {
  // The start-up capture is no poll of the page: nothing framed yet.
  EXPECT_TRUE(f.desktop.frameCalls().empty());
  struct Step {
    const char* what;
    std::function<void()> before;
    int status;                  // of /getAppByMouse
    std::vector<std::string> frame;  // the frame's calls the poll made
  };
  const std::vector<Step> steps = {
      {"the first poll of the page", [] {}, 200, {"frame OK"}},
      {"the same element", [] {}, 200, {"again"}},
      {"another element", [&] { f.desktop.pointAt(scene.edit); }, 200, {"frame Field"}},
      {"no element", [&] { f.desktop.pointAtNothing(); }, 200, {"hide"}},
      {"an element again", [&] { f.desktop.pointAt(scene.button); }, 200, {"frame OK"}},
      {"a capture that fails",
       [&] {
         f.desktop.fail(DesktopOp::getExecutable, "Access is denied");
         f.desktop.pointAt(scene.edit);
       },
       200, {"hide"}},
      {"the pointer query fails",
       [&] {
         f.desktop.healAll();
         f.desktop.fail(DesktopOp::elementUnderPointer, "no pointer");
       },
       500, {"hide"}},
      {"it answers again", [&] { f.desktop.healAll(); }, 200, {"frame Field"}},
      {"turned off", [&] { EXPECT_EQ(f.call("/setLiveFrame", {{"on", "0"}}).status, 200); }, 200, {"hide"}},
      {"another element while off", [&] { f.desktop.pointAt(scene.button); }, 200, {}},
      {"turned on: the element found while off",
       [&] { EXPECT_EQ(f.call("/setLiveFrame", {{"on", "1"}}).status, 200); }, 200, {"frame OK"}},
      {"turned off and on over the same element",
       [&] {
         EXPECT_EQ(f.call("/setLiveFrame", {{"on", "0"}}).status, 200);
         EXPECT_EQ(f.call("/setLiveFrame", {{"on", "1"}}).status, 200);
       },
       200, {"hide", "again"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::size_t seen = f.desktop.frameCalls().size();
    step.before();
    EXPECT_EQ(f.call("/getAppByMouse").status, step.status);
    const std::vector<std::string> calls = f.desktop.frameCalls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(seen), calls.end()), step.frame);
  }
}

TEST_F(LiveFrame, SettingIsReadStrictlyAndShownInTheState) {
  EXPECT_EQ(f.callJson("/getState")["live_frame"], true);
  for (const char* bad : {"", "2", "yes", "01"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(f.call("/setLiveFrame", {{"on", bad}}).status, 500);
  }
  EXPECT_EQ(f.call("/setLiveFrame").status, 500);
  EXPECT_EQ(f.callJson("/getState")["live_frame"], true);
  const HttpReply off = f.call("/setLiveFrame", {{"on", "0"}}, "GET");
  EXPECT_EQ(off.status, 200);
  EXPECT_EQ(off.body, "");
  EXPECT_EQ(f.callJson("/getState")["live_frame"], false);
  EXPECT_EQ(f.desktop.frameCalls(), std::vector<std::string>{"hide"});
  // The recorded state and the reply of a poll do not depend on the frame.
  const std::string record = f.call("/getAppByMouse").body;
  EXPECT_EQ(f.call("/setLiveFrame", {{"on", "1"}}).status, 200);
  EXPECT_EQ(f.call("/getAppByMouse").body, record);
}

TEST_F(LiveFrame, AFrameThatCannotBeDrawnFailsNeitherThePollNorTheSetting) {
  f.desktop.failLiveFrame("no display");
  EXPECT_EQ(f.call("/getAppByMouse").status, 200);
  const HttpReply off = f.call("/setLiveFrame", {{"on", "0"}});
  EXPECT_EQ(off.status, 200);
  EXPECT_EQ(off.body, "");
  EXPECT_EQ(f.callJson("/getState")["live_frame"], false);
  EXPECT_EQ(f.call("/setLiveFrame", {{"on", "1"}}).status, 200);
  f.desktop.pointAt(scene.edit);
  EXPECT_EQ(f.call("/getAppByMouse").status, 200);
  EXPECT_EQ(f.desktop.frameCalls(), (std::vector<std::string>{"frame OK", "hide", "frame Field"}));
  f.desktop.failLiveFrame("");
  f.desktop.pointAt(scene.button);
  EXPECT_EQ(f.call("/getAppByMouse").status, 200);
  EXPECT_EQ(f.desktop.frameCalls().back(), "frame OK");
}

}  // namespace
}  // namespace rec
