#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recorder_fixture.h"

namespace rec {
namespace {

class StateRoute : public ::testing::Test {
 protected:
  RecorderFixture f;
  SampleScene scene = addSampleScene(f.desktop);

  void SetUp() override {
    f.desktop.pointAt(scene.button);
    f.startDesktop();
  }

  // c is_get_data, r is_record, s is_set_text, g is_get_text, i is_select_item,
  // p prompt_open, then the number of entries.
  static std::string shown(const Json& state) {
    std::string out;
    if (state["is_get_data"].get<bool>()) out += 'c';
    if (state["is_record"].get<bool>()) out += 'r';
    if (state["is_set_text"].get<bool>()) out += 's';
    if (state["is_get_text"].get<bool>()) out += 'g';
    if (state["is_select_item"].get<bool>()) out += 'i';
    if (state["prompt_open"].get<bool>()) out += 'p';
    return out + " " + std::to_string(state["entries"].get<std::uint64_t>());
  }

  void press() {
    f.mouse.press();
    ASSERT_TRUE(f.mouse.drain());
  }
  void release() {
    f.mouse.release();
    ASSERT_TRUE(f.mouse.drain());
  }
  void key(const std::string& name) {
    f.keys.key(name);
    ASSERT_TRUE(f.keys.drain());
  }
  void answer(const std::string& text) {
    ASSERT_TRUE(f.prompt.waitUntilOpen());
    ASSERT_TRUE(f.prompt.answer(text));
    ASSERT_TRUE(f.mouse.drain());
  }
  std::string firstId() {
    return (*f.clicks().at(0))["id"].get<std::string>();
  }
};

TEST_F(StateRoute, KeysInTheirOrder) {
  const HttpReply reply = f.call("/getState", {}, "GET");
  ASSERT_EQ(reply.status, 200);
  const Json state = Json::parse(reply.body);
  std::vector<std::string> keys;
  for (const auto& member : state.items()) keys.push_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"is_get_data", "is_record", "is_set_text", "is_get_text",
                                            "is_select_item", "prompt_open", "entries", "revision",
                                            "run_stopped", "restored", "journal_ok", "capture_missed",
                                            "capture_missed_reason", "live_frame"}));
  EXPECT_EQ(reply.body, jsonText(state));
  EXPECT_TRUE(state["revision"].is_number_unsigned());
  EXPECT_EQ(f.call("/getState").body, reply.body);
  bool wrapped = false;
  for (const auto& [name, value] : reply.headers) wrapped = wrapped || name == "Access-Control-Allow-Origin";
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(f.call("/getState", {}, "PUT").status, 405);
}

TEST_F(StateRoute, SaysWhyTheLastCaptureFoundNoElement) {
  EXPECT_EQ(f.callJson("/getState")["capture_missed"], false);
  EXPECT_EQ(f.callJson("/getState")["capture_missed_reason"], "");
  f.desktop.pointAtNothing();
  f.call("/getAppByMouse");
  Json state = f.callJson("/getState");
  EXPECT_EQ(state["capture_missed"], true);
  EXPECT_EQ(state["capture_missed_reason"], "no element under the pointer");
  f.desktop.pointAt(scene.button);
  f.call("/getAppByMouse");
  state = f.callJson("/getState");
  EXPECT_EQ(state["capture_missed"], false);
  EXPECT_EQ(state["capture_missed_reason"], "");
}

struct StateStep {
  const char* what;
  std::function<void()> run;
  const char* shown;  // as StateRoute::shown writes it
  bool revised;       // whether the list's revision moved
};

// Every way a flag, the prompt or the list changes, in one session; each step's reply is
// compared with the one before it.
TEST_F(StateRoute, FollowsEveryChange) {
  auto route = [this](const char* path, RequestFields fields = {}) {
    return [this, path, fields] { EXPECT_EQ(f.call(path, fields).status, 200) << path; };
  };
  const std::vector<StateStep> steps = {
      {"start", [] {}, " 0", false},
      {"/setClick", route("/setClick"), "c 0", false},
      {"/setText", route("/setText"), "cs 0", false},
      {"/getText", route("/getText"), "csg 0", false},
      {"/selectItem", route("/selectItem"), "csgi 0", false},
      {"/setRecord", route("/setRecord"), "crsgi 0", false},
      {"/setRecord again", route("/setRecord"), "crsgi 0", false},
      {"another key", [this] { key("a"); }, "crsgi 0", false},
      {"Escape", [this] { key("esc"); }, "sgi 0", false},
      {"a set-text press", [this] { press(); }, "gip 1", true},
      {"its release opens the prompt", [this] { release(); }, "gip 1", false},
      {"Escape while it is open", [this] { key("esc"); }, "gip 1", false},
      {"the prompt answered", [this] { answer("typed"); }, "gi 1", true},
      {"a get-text press", [this] { press(); release(); }, "i 2", true},
      {"a select-item press", [this] { press(); release(); }, " 3", true},
      {"a press with nothing armed", [this] { press(); release(); }, " 3", false},
      {"/setRecord and a press", [this, route] { route("/setRecord")(); press(); release(); }, "r 4", true},
      {"/setClick during recording", route("/setClick"), "cr 4", false},
      {"a press takes the click", [this] { press(); release(); }, "r 5", true},
      {"Escape ends recording", [this] { key("esc"); }, " 5", false},
      {"/changeText with the text shown", route("/changeText", {{"text", "typed"}, {"position", "0"}, {"newText", "new"}}), " 5", true},
      {"/changeText with another text", route("/changeText", {{"text", "typed"}, {"position", "0"}, {"newText", "x"}}), " 5", false},
      {"/itemName", route("/itemName", {{"name", "Item"}, {"position", "2"}}), " 5", true},
      {"/removeEvent of no entry", route("/removeEvent", {{"id", "none"}}), " 5", false},
      {"/removeEvent", [this] { EXPECT_EQ(f.call("/removeEvent", {{"id", firstId()}}).status, 200); }, " 0", true},
      {"reading routes", [this] {
         for (const char* path : {"/getClicks", "/getAppByMouse", "/getMouse", "/getBot", "/checkSelector"}) f.call(path);
       }, " 0", false},
      {"a set-text prompt opened", [this, route] { route("/setText")(); press(); release(); ASSERT_TRUE(f.prompt.waitUntilOpen()); }, "p 1", true},
      {"/trash while it is open", route("/trash"), "p 0", true},
      {"its answer dropped", [this] { answer("late"); }, " 0", false},
      {"/trash of an empty list", route("/trash"), " 0", true},
  };
  // The entries of one capture share its id, and the sample scene's first capture is
  // the one pressed on throughout, so one /removeEvent takes them all.
  Json before = f.callJson("/getState");
  for (const StateStep& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    const Json after = f.callJson("/getState");
    EXPECT_EQ(shown(after), step.shown);
    if (step.revised) {
      EXPECT_GT(after["revision"].get<std::uint64_t>(), before["revision"].get<std::uint64_t>());
    } else {
      EXPECT_EQ(after["revision"], before["revision"]);
    }
    before = after;
  }
}

// Two prompts open at once (a set-text press while the first is open, which the modal
// loop delivers): the prompt counts as open until both are answered.
TEST_F(StateRoute, PromptOpenUntilTheLastIsAnswered) {
  f.call("/setText");
  press();
  release();
  ASSERT_TRUE(f.prompt.waitUntilOpen());
  f.call("/setText");
  press();
  release();
  EXPECT_TRUE(f.callJson("/getState")["prompt_open"].get<bool>());
  answer("second");
  EXPECT_TRUE(f.callJson("/getState")["prompt_open"].get<bool>());
  answer("first");
  EXPECT_FALSE(f.callJson("/getState")["prompt_open"].get<bool>());
  EXPECT_EQ(f.clicks().size(), 2u);
}

// A page that saw one run must not take a later run's list for the one it has.
TEST_F(StateRoute, RevisionNeverRepeatsAcrossARestart) {
  for (int i = 0; i < 3; ++i) f.call("/trash");
  const auto seen = f.callJson("/getState")["revision"].get<std::uint64_t>();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  RecorderState restarted;
  EXPECT_GT(restarted.list_revision, seen);
}

}  // namespace
}  // namespace rec
