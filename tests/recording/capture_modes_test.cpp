#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "recording/capture_modes.h"
#include "tests/support/recorder_fixture.h"

namespace rec {
namespace {

class CaptureModes : public ::testing::Test {
 protected:
  RecorderFixture f;
  SampleScene scene = addSampleScene(f.desktop);

  void SetUp() override {
    f.desktop.pointAt(scene.button);
    f.startDesktop();
  }
  void TearDown() override {
    EXPECT_EQ(f.mouse.callbackErrors(), 0u);
    EXPECT_EQ(f.keys.callbackErrors(), 0u);
  }

  // Runs space-separated events, each delivered before the next: P press, PR right
  // press, PM middle press, R release, M move, esc / other words: key presses.
  void run(const std::string& events) {
    std::istringstream in(events);
    std::string e;
    int step = 0;
    while (in >> e) {
      ++step;
      if (e == "P" || e == "PR" || e == "PM") {
        f.mouse.press(e == "P" ? MouseButton::left : e == "PR" ? MouseButton::right : MouseButton::middle);
      } else if (e == "R") {
        f.mouse.release();
      } else if (e == "M") {
        f.mouse.move(step, 2 * step);
      } else {
        f.keys.key(e);
        ASSERT_TRUE(f.keys.drain());
        continue;
      }
      ASSERT_TRUE(f.mouse.drain());
    }
  }

  std::vector<std::string> modules() {
    std::vector<std::string> out;
    for (const RecordPtr& entry : f.clicks()) out.push_back((*entry)["module"]["module"].get<std::string>());
    return out;
  }

  // c is_get_data, r is_record, s is_set_text, g is_get_text, i is_select_item, a ask_text
  std::string flags() {
    StateGuard guard(f.state.lock);
    std::string out;
    if (f.state.is_get_data) out += 'c';
    if (f.state.is_record) out += 'r';
    if (f.state.is_set_text) out += 's';
    if (f.state.is_get_text) out += 'g';
    if (f.state.is_select_item) out += 'i';
    if (f.state.ask_text) out += 'a';
    return out;
  }
};

TEST_F(CaptureModes, RoadOfOneRecordedClick) {
  run("M");
  Json current = f.callJson("/getAppByMouse");
  EXPECT_EQ(f.call("/setClick").status, 200);
  run("P R");

  std::vector<RecordPtr> clicks = f.clicks();
  ASSERT_EQ(clicks.size(), 1u);
  const Record entry = clicks[0]->value();
  EXPECT_EQ(jsonText(entry["module"]), R"({"module": "Click", "module_name": "WindowsControl"})");
  EXPECT_EQ(entry["id"], current["id"]);
  EXPECT_EQ(jsonText(entry["position"]), R"({"x": 1, "y": 2})");
  EXPECT_EQ(entry["control"], current["control"]);
  EXPECT_EQ(f.elements(), std::vector<ElementChain>{f.currentChain()});
  EXPECT_EQ(flags(), "");

  // The current record shows the tag until another element is captured.
  EXPECT_EQ(f.callJson("/getAppByMouse")["module"], entry["module"]);
  run("M M");
  EXPECT_EQ(jsonText((*f.clicks()[0])["position"]), R"({"x": 1, "y": 2})");
  EXPECT_EQ(jsonText(f.current()["position"]), R"({"x": 2, "y": 4})");
  f.desktop.pointAt(scene.edit);
  EXPECT_TRUE(f.callJson("/getAppByMouse")["module"].is_null());
  EXPECT_EQ(f.clicks().size(), 1u);
}

// The same road through the real service: poll, arm, press, list, bot.
TEST_F(CaptureModes, RoadOfOneRecordedClickThroughTheService) {
  test::TestServer& server = f.serve();
  run("M");
  test::TestReply polled = server.get("/getAppByMouse");
  ASSERT_EQ(polled.status, 200);
  Json current = Json::parse(polled.body);
  EXPECT_EQ(server.post("/setClick", "").status, 200);
  run("P R");
  test::TestReply listed = server.get("/getClicks");
  ASSERT_EQ(listed.status, 200);
  Json clicks = Json::parse(listed.body);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0]["id"], current["id"]);
  EXPECT_EQ(clicks[0]["module"]["module"], "Click");
  test::TestReply bot = server.get("/getBot");
  EXPECT_EQ(bot.status, 200);
  EXPECT_NE(bot.body.find("Click"), std::string::npos);
}

// With the desktop's connection lost the current record is stale: the poll fails with
// the reason, a press records nothing and leaves its mode armed, and once the connection
// is back the next capture is what a press records.
TEST_F(CaptureModes, WhileTheDesktopConnectionIsLostAPressRecordsNothing) {
  test::TestServer& server = f.serve();
  ASSERT_EQ(server.get("/getAppByMouse").status, 200);
  for (const char* arming : {"/setClick", "/getText", "/selectItem", "/setRecord"}) {
    SCOPED_TRACE(arming);
    const std::string armed = flags();
    EXPECT_EQ(server.post(arming, "").status, 200);
    const std::string armedFlags = flags();
    f.desktop.loseConnection(DesktopOp::elementUnderPointer, "the accessibility bus is gone: connecting again");
    f.console.clear();
    for (int poll = 0; poll < 2; ++poll) {
      const test::TestReply lost = server.get("/getAppByMouse");
      EXPECT_EQ(lost.status, 500);
      EXPECT_NE(lost.body.find("the accessibility bus is gone"), std::string::npos) << lost.body;
    }
    // One line when it happens, not one per poll.
    EXPECT_EQ(f.console.lines(), (std::vector<std::string>{"the accessibility bus is gone: connecting again"}));
    run("P R");
    EXPECT_TRUE(f.clicks().empty());
    EXPECT_EQ(flags(), armedFlags);

    f.desktop.heal(DesktopOp::elementUnderPointer);
    f.desktop.pointAt(scene.edit);
    f.console.clear();
    const Json current = Json::parse(server.get("/getAppByMouse").body);
    EXPECT_EQ(current["control"]["name"], "Field");
    // One line when it is back.
    ASSERT_FALSE(f.console.lines().empty());
    EXPECT_EQ(f.console.lines().front(), "the connection is back");
    server.get("/getAppByMouse");
    const std::vector<std::string> said = f.console.lines();
    EXPECT_EQ(std::count(said.begin(), said.end(), "the connection is back"), 1);
    run("P R");
    ASSERT_EQ(f.clicks().size(), 1u);
    EXPECT_EQ((*f.clicks()[0])["id"], current["id"]);
    run("esc");
    server.post("/trash", "");
    f.desktop.pointAt(scene.button);
    ASSERT_EQ(server.get("/getAppByMouse").status, 200);
    EXPECT_EQ(flags(), armed);
  }
}

// A capture that found no element (nothing under the pointer, a popup without elements of
// its own, an element whose process cannot be read) leaves the record of an element
// elsewhere current: the poll still answers it, but a press records nothing, says so in
// one line and leaves its mode armed, until a capture succeeds.
TEST_F(CaptureModes, AfterACaptureThatFoundNoElementAPressRecordsNothing) {
  struct Miss {
    const char* what;
    std::function<void()> make;
    std::string reason;  // of the "eeror" line and the press's line
  };
  const std::vector<Miss> misses{
      {"nothing under the pointer", [this] { f.desktop.pointAtNothing(); }, "no element under the pointer"},
      {"a popup without elements",
       [this] { f.desktop.pointAtNothing("the popup window 0x1c00007 (\"Menu\") has no element there"); },
       "no element under the pointer: the popup window 0x1c00007 (\"Menu\") has no element there"},
      {"an unreadable process",
       [this] {
         f.desktop.pointAt(scene.edit);
         f.desktop.fail(DesktopOp::getExecutable, "access is denied");
       },
       "access is denied"},
  };
  test::TestServer& server = f.serve();
  for (const Miss& miss : misses) {
    SCOPED_TRACE(miss.what);
    f.desktop.pointAt(scene.button);
    const test::TestReply before = server.get("/getAppByMouse");
    ASSERT_EQ(before.status, 200);
    for (const char* arming : {"/getText", "/setClick", "/setRecord"}) EXPECT_EQ(server.post(arming, "").status, 200);
    const std::string armed = flags();
    miss.make();
    f.console.clear();
    const test::TestReply missed = server.get("/getAppByMouse");
    EXPECT_EQ(missed.status, 200);
    EXPECT_EQ(missed.body, before.body);
    run("P R P R");
    EXPECT_TRUE(f.clicks().empty());
    EXPECT_EQ(flags(), armed);
    const std::string line = "nothing recorded: the last capture found no element (" + miss.reason + ")";
    EXPECT_EQ(f.console.lines(), (std::vector<std::string>{"eeror " + miss.reason, line, line}));

    f.desktop.healAll();
    f.desktop.pointAt(scene.edit);
    const Json current = Json::parse(server.get("/getAppByMouse").body);
    EXPECT_EQ(current["control"]["name"], "Field");
    run("P R");
    ASSERT_EQ(f.clicks().size(), 1u);
    EXPECT_EQ((*f.clicks()[0])["id"], current["id"]);
    run("esc");
    server.post("/trash", "");
    {
      StateGuard guard(f.state.lock);
      f.state.is_get_data = f.state.is_record = f.state.is_set_text = false;
      f.state.is_get_text = f.state.is_select_item = f.state.ask_text = false;
    }
  }
}

struct ModeCase {
  const char* routes;  // arming routes, in order
  const char* events;
  std::vector<std::string> recorded;
  const char* flagsAfter;
};

TEST_F(CaptureModes, RuleOrderAndEscape) {
  const std::vector<ModeCase> cases = {
      {"", "P R PR R", {}, ""},
      {"/setClick", "R", {}, "c"},
      {"/setClick", "PR", {"Click"}, ""},
      {"/setClick", "PM", {"Click"}, ""},
      {"/setClick /setClick", "P P", {"Click"}, ""},
      {"/setRecord", "P R P R P", {"Click", "Click", "Click"}, "r"},
      {"/setRecord", "P a esc P", {"Click"}, ""},
      {"/setRecord /setText", "P P", {"SetValue", "Click"}, "ra"},
      {"/setRecord /getText", "P P", {"GetValue", "Click"}, "r"},
      {"/setRecord /selectItem", "P P esc P", {"Click", "Click", "SelectItem"}, ""},
      {"/setRecord /setClick", "P", {"Click"}, "r"},
      {"/selectItem /setClick /getText /setText", "P P P P",
       {"SetValue", "GetValue", "Click", "SelectItem"}, "a"},
      // Escape with each mode: only the click modes go.
      {"/setClick", "esc P", {}, ""},
      {"/setRecord", "esc P", {}, ""},
      {"/setText", "esc P", {"SetValue"}, "a"},
      {"/getText", "esc P", {"GetValue"}, ""},
      {"/selectItem", "esc P", {"SelectItem"}, ""},
      {"/setText /setClick /setRecord /getText /selectItem", "esc", {}, "sgi"},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::string(c.routes) + " | " + c.events);
    f.call("/trash");
    {
      StateGuard guard(f.state.lock);
      f.state.is_get_data = f.state.is_record = f.state.is_set_text = f.state.is_get_text =
          f.state.is_select_item = f.state.ask_text = false;
    }
    std::istringstream routes(c.routes);
    for (std::string route; routes >> route;) EXPECT_EQ(f.call(route).status, 200);
    run(c.events);
    EXPECT_EQ(modules(), c.recorded);
    EXPECT_EQ(flags(), c.flagsAfter);
    EXPECT_EQ(f.elements().size(), f.clicks().size());
    EXPECT_FALSE(f.prompt.isOpen());
  }
}

TEST_F(CaptureModes, PromptOpensOnTheReleaseAndItsAnswerLandsInTheEntry) {
  f.call("/setText");
  run("P");
  EXPECT_FALSE(f.prompt.isOpen());
  EXPECT_EQ((*f.clicks()[0])["text"], "");
  run("R");
  ASSERT_TRUE(f.prompt.waitUntilOpen());
  ASSERT_EQ(f.prompt.shown().size(), 1u);
  EXPECT_EQ(f.prompt.shown()[0].prompt, "Ingrese texto");
  EXPECT_EQ(f.prompt.shown()[0].caption, "SetValue");
  EXPECT_EQ(flags(), "");
  ASSERT_TRUE(f.state.lock.try_lock()) << "the prompt is open under the lock";
  f.state.lock.unlock();

  ASSERT_TRUE(f.prompt.answer("hello"));
  ASSERT_TRUE(f.mouse.drain());
  ASSERT_EQ(f.clicks().size(), 1u);
  EXPECT_EQ((*f.clicks()[0])["text"], "hello");
  EXPECT_EQ((*f.clicks()[0])["module"]["module"], "SetValue");
  run("P R");  // nothing armed, nothing pending
  EXPECT_EQ(f.prompt.shown().size(), 1u);
}

TEST_F(CaptureModes, CancelledPromptLeavesTheEmptyText) {
  f.call("/setText");
  run("P R");
  ASSERT_TRUE(f.prompt.waitUntilOpen());
  ASSERT_TRUE(f.prompt.cancel());
  ASSERT_TRUE(f.mouse.drain());
  EXPECT_EQ((*f.clicks()[0])["text"], "");
  EXPECT_EQ(f.call("/getBot").status, 200);
}

TEST_F(CaptureModes, TrashWhileThePromptIsOpenDropsTheAnswer) {
  f.call("/setText");
  run("P R");
  ASSERT_TRUE(f.prompt.waitUntilOpen());
  EXPECT_EQ(f.callJson("/trash"), Json::array());
  ASSERT_TRUE(f.prompt.answer("late"));
  ASSERT_TRUE(f.mouse.drain());
  EXPECT_TRUE(f.clicks().empty());
  EXPECT_TRUE(f.elements().empty());
}

TEST_F(CaptureModes, MovesKeysAndRoutesGoOnWhileThePromptIsOpen) {
  f.call("/setRecord");
  f.call("/setText");
  run("P R");
  ASSERT_TRUE(f.prompt.waitUntilOpen());
  run("M M esc");
  EXPECT_EQ(jsonText(f.callJson("/getMouse")), R"({"x": 2, "y": 4})");
  EXPECT_EQ(jsonText(f.current()["position"]), R"({"x": 2, "y": 4})");
  EXPECT_EQ(flags(), "");
  // A press while the prompt is open is an event like any other.
  f.call("/setClick");
  run("P");
  EXPECT_EQ(modules(), (std::vector<std::string>{"SetValue", "Click"}));
  ASSERT_TRUE(f.prompt.answer("typed"));
  ASSERT_TRUE(f.mouse.drain());
  // The answer lands in the entry that the prompt was opened for, not in the one that
  // is last when it closes.
  EXPECT_EQ((*f.clicks()[0])["text"], "typed");
  EXPECT_EQ((*f.clicks()[1])["text"], "");
}

TEST_F(CaptureModes, TwoPromptsOpenAtOnceEachAnswerLandsInItsOwnEntry) {
  f.call("/setText");
  run("P R");
  ASSERT_TRUE(f.prompt.waitUntilOpen());
  // While the first prompt is open, a second set-text press opens a second one, and a
  // click is recorded after both.
  f.call("/setText");
  run("P R");
  ASSERT_TRUE(f.prompt.waitUntilShown(2));
  f.call("/setClick");
  run("P");
  EXPECT_EQ(modules(), (std::vector<std::string>{"SetValue", "SetValue", "Click"}));
  ASSERT_TRUE(f.prompt.answer("second"));  // the most recent prompt closes first
  ASSERT_TRUE(f.prompt.answer("first"));
  ASSERT_TRUE(f.mouse.drain());
  const auto clicks = f.clicks();
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ((*clicks[0])["text"], "first");
  EXPECT_EQ((*clicks[1])["text"], "second");
  EXPECT_EQ((*clicks[2])["text"], "");
  EXPECT_EQ(flags(), "");
}

TEST_F(CaptureModes, APromptsAnswerFollowsItsEntryThroughEditsAndRemovals) {
  // A click on the button, then a set-text entry on the field with its prompt open; the
  // list changes meanwhile. "answer": where the answer lands, by the entries' texts.
  const struct {
    const char* label;
    std::function<void(const std::string& clickId, const std::string& setTextId)> meanwhile;
    std::vector<std::string> texts;
  } cases[] = {
      {"nothing", [](auto&, auto&) {}, {"", "answer"}},
      {"the entry before it removed",
       [&](auto& clickId, auto&) { f.call("/removeEvent", {{"id", clickId}}); }, {"answer"}},
      {"its own text changed", [&](auto&, auto&) { f.call("/itemName", {{"position", "1"}, {"name", "n"}}); },
       {"", "answer"}},
      {"an entry appended after it", [&](auto&, auto&) { f.call("/setClick"); run("P"); }, {"", "answer", ""}},
      {"the entry itself removed",
       [&](auto&, auto& setTextId) { f.call("/removeEvent", {{"id", setTextId}}); }, {""}},
      {"the list emptied and refilled", [&](auto&, auto&) { f.call("/trash"); f.call("/setClick"); run("P"); }, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    f.call("/trash");
    f.desktop.pointAt(scene.button);
    ASSERT_EQ(f.call("/getAppByMouse").status, 200);
    f.call("/setClick");
    run("P R");
    f.desktop.pointAt(scene.edit);
    ASSERT_EQ(f.call("/getAppByMouse").status, 200);
    f.call("/setText");
    run("P R");
    ASSERT_TRUE(f.prompt.waitUntilOpen());
    const auto recorded = f.clicks();
    ASSERT_EQ(recorded.size(), 2u);
    c.meanwhile((*recorded[0])["id"].get<std::string>(), (*recorded[1])["id"].get<std::string>());
    ASSERT_TRUE(f.prompt.answer("answer"));
    ASSERT_TRUE(f.mouse.drain());
    std::vector<std::string> texts;
    for (const auto& e : f.clicks()) texts.push_back((*e)["text"].get<std::string>());
    EXPECT_EQ(texts, c.texts);
  }
}

TEST_F(CaptureModes, GetMouseBeforeAnyMoveIsTheEmptyObject) {
  EXPECT_EQ(f.call("/getMouse").body, "{}");
  run("M");
  EXPECT_EQ(f.call("/getMouse").body, R"({"x": 1, "y": 2})");
}

TEST_F(CaptureModes, TwoPressesOnOneCaptureShareAnIdAndEditOneAlone) {
  f.call("/setRecord");
  run("P R P R");
  std::vector<RecordPtr> clicks = f.clicks();
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ((*clicks[0])["id"], (*clicks[1])["id"]);
  EXPECT_NE(clicks[0], clicks[1]);
  EXPECT_EQ(f.call("/changeText", {{"text", ""}, {"position", "0"}, {"newText", "edited"}}).status, 200);
  EXPECT_EQ((*f.clicks()[0])["text"], "edited");
  EXPECT_EQ((*f.clicks()[1])["text"], "");
  EXPECT_EQ(f.current()["text"], "");
}

// The start-up capture found no element: the empty record is of no element, so a press
// records nothing (and says so) until a capture succeeds; the mode stays armed.
TEST(CaptureModesBeforeCapture, APressBeforeAnyCaptureSucceededRecordsNothing) {
  RecorderFixture f;
  SampleScene scene = addSampleScene(f.desktop);
  f.desktop.pointAtNothing();
  f.startDesktop();
  f.call("/setClick");
  f.mouse.move(7, 8);
  f.console.clear();
  f.mouse.press();
  ASSERT_TRUE(f.mouse.drain());
  EXPECT_TRUE(f.clicks().empty());
  EXPECT_EQ(f.console.lines(), (std::vector<std::string>{
                                   "nothing recorded: the last capture found no element (no element under the pointer)"}));
  EXPECT_EQ(f.current().dump(), R"({"position":{"x":7,"y":8}})");
  f.desktop.pointAt(scene.button);
  const Json current = f.callJson("/getAppByMouse");
  f.mouse.press();
  ASSERT_TRUE(f.mouse.drain());
  ASSERT_EQ(f.clicks().size(), 1u);
  EXPECT_EQ((*f.clicks()[0])["id"], current["id"]);
  EXPECT_EQ(f.elements(), std::vector<ElementChain>{f.currentChain()});
}

}  // namespace
}  // namespace rec
