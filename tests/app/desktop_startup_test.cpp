#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/desktop_startup.h"
#include "tests/support/recorder_fixture.h"

namespace rec {
namespace {

class DesktopStartup : public ::testing::Test {
 protected:
  RecorderFixture f;
  SampleScene scene = addSampleScene(f.desktop);

  void SetUp() override { f.desktop.pointAt(scene.button); }

  std::string startupError() {
    try {
      f.startDesktop();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }
};

TEST_F(DesktopStartup, InitialisesCapturesThenInstallsBothHooks) {
  EXPECT_EQ(startupError(), "");
  EXPECT_EQ(f.runtime.initializeCount(), 1);
  Record first = f.current();
  EXPECT_EQ(first["control"]["name"], "OK");
  EXPECT_EQ(first["position"], Json::object());  // no hook has reported a move yet
  EXPECT_TRUE(f.keys.started());
  EXPECT_TRUE(f.mouse.started());

  f.mouse.move(3, 4);
  f.mouse.scroll(0, 1);
  f.call("/setRecord");
  f.mouse.press();
  ASSERT_TRUE(f.mouse.drain());
  f.keys.key("esc");
  ASSERT_TRUE(f.keys.drain());
  EXPECT_EQ(f.clicks().size(), 1u);
  EXPECT_FALSE(f.state.is_record);
}

TEST_F(DesktopStartup, FailuresThatEndTheProgramThrowAReadableText) {
  struct Case {
    const char* label;
    std::function<void(RecorderFixture&)> inject;
    const char* cause;
    bool captured, keyHook;
  };
  const std::vector<Case> cases = {
      {"runtime", [](RecorderFixture& f) { f.runtime.failInitialize("CoInitialize failed"); },
       "CoInitialize failed", false, false},
      {"pointer query",
       [](RecorderFixture& f) { f.desktop.fail(DesktopOp::elementUnderPointer, "no accessibility bus"); },
       "no accessibility bus", false, false},
      {"key hook", [](RecorderFixture& f) { f.keys.failStart("hook refused"); }, "hook refused", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecorderFixture g;
    g.desktop.pointAt(addSampleScene(g.desktop).button);
    c.inject(g);
    std::string text;
    try {
      g.startDesktop();
    } catch (const std::exception& error) {
      text = error.what();
    }
    EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    EXPECT_GT(text.size(), std::string(c.cause).size()) << "says which step failed";
    EXPECT_EQ(g.current().contains("id"), c.captured);
    EXPECT_EQ(g.keys.started(), c.keyHook);
    EXPECT_FALSE(g.mouse.started());
  }
}

TEST_F(DesktopStartup, CaptureFailureIsNoStartupFailure) {
  f.desktop.pointAt(f.desktop.root());
  EXPECT_EQ(startupError(), "");
  EXPECT_EQ(f.current(), Json::object());
  EXPECT_EQ(f.console.linesStartingWith("eeror ").size(), 1u);
  EXPECT_TRUE(f.mouse.started());
}

TEST_F(DesktopStartup, AHungApplicationUnderThePointerLeavesTheRecordEmpty) {
  f.desktop.setCallObserver([](DesktopOp op, const std::string&) {
    if (op == DesktopOp::elementUnderPointer) throw ApplicationNotAnswering("ElementFromPoint timed out");
  });
  EXPECT_EQ(startupError(), "");
  EXPECT_EQ(f.current(), Json::object());
  EXPECT_EQ(f.console.linesStartingWith("eeror ElementFromPoint timed out").size(), 1u);
  EXPECT_TRUE(f.keys.started());
  EXPECT_TRUE(f.mouse.started());
  f.desktop.setCallObserver(nullptr);
  EXPECT_EQ(f.callJson("/getAppByMouse")["control"]["name"], "OK");
}

TEST_F(DesktopStartup, MouseHookFailureIsOneLineAndTheServiceGoesOn) {
  f.mouse.failStart("cannot hook the mouse");
  EXPECT_EQ(startupError(), "");
  EXPECT_EQ(f.console.lines(), std::vector<std::string>{"cannot hook the mouse"});
  EXPECT_EQ(f.mouse.stopCount(), 1);
  EXPECT_FALSE(f.mouse.started());

  EXPECT_EQ(f.call("/setClick").status, 200);
  EXPECT_EQ(f.call("/getMouse").body, "{}");
  EXPECT_EQ(f.callJson("/getAppByMouse")["control"]["name"], "OK");
  f.mouse.press();  // never delivered
  EXPECT_TRUE(f.clicks().empty());
  f.keys.key("esc");
  ASSERT_TRUE(f.keys.drain());
  EXPECT_FALSE(f.state.is_get_data);
}

}  // namespace
}  // namespace rec
