#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "recording/element_checks.h"
#include "tests/support/recorder_fixture.h"

namespace rec {
namespace {

using std::chrono::milliseconds;

// Three entries, recorded on the button, the edit and the window itself.
class ElementChecks : public ::testing::Test {
 protected:
  RecorderFixture f;
  SampleScene scene = addSampleScene(f.desktop);

  void SetUp() override {
    f.startDesktop();
    for (NodeId node : {scene.button, scene.edit, scene.window}) recordClickOn(node);
    f.desktop.clearCalls();
    f.console.clear();
    f.countCallsUnderLock();
  }
  void TearDown() override { EXPECT_EQ(f.callsUnderLock(), 0) << "a desktop call ran under the state's lock"; }


  void recordClickOn(NodeId node) {
    f.desktop.pointAt(node);
    f.call("/getAppByMouse");
    f.call("/setClick");
    f.mouse.press();
    ASSERT_TRUE(f.mouse.drain());
  }

  std::vector<DesktopCall> screenCalls() {
    std::vector<DesktopCall> out;
    for (const DesktopCall& c : f.desktop.calls()) {
      if (c.op == DesktopOp::focusElement || c.op == DesktopOp::drawOutline) out.push_back(c);
    }
    return out;
  }
};

TEST_F(ElementChecks, MarkFocusesTheWindowWaitsAndOutlinesTheElement) {
  struct Case {
    const char* position;
    std::string outlined;
  };
  for (const Case& c : {Case{"0", "OK"}, Case{"-1", "Editor"}, Case{" 1 ", "Field"}}) {
    SCOPED_TRACE(c.position);
    f.desktop.clearCalls();
    f.console.clear();
    std::size_t waits = f.sleeps().size();
    HttpReply reply = f.call("/markObject", {{"position", c.position}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(screenCalls(), (std::vector<DesktopCall>{{DesktopOp::focusElement, "Editor"},
                                                       {DesktopOp::drawOutline, c.outlined}}));
    EXPECT_EQ(f.console.lines(), std::vector<std::string>{"True"});
    ASSERT_EQ(f.sleeps().size(), waits + 1);
    EXPECT_EQ(f.sleeps().back(), milliseconds(1000));
  }
}

TEST_F(ElementChecks, MarkWhenFocusingFailsHasNoWaitAndNoOutline) {
  f.desktop.change(scene.window, [](ElementSpec& s) { s.focusResult = false; });
  HttpReply reply = f.call("/markObject", {{"position", "0"}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(screenCalls(), (std::vector<DesktopCall>{{DesktopOp::focusElement, "Editor"}}));
  EXPECT_EQ(f.console.lines(), std::vector<std::string>{"False"});
  EXPECT_TRUE(f.sleeps().empty());
}

TEST_F(ElementChecks, DesktopFailuresAre500s) {
  f.desktop.fail(DesktopOp::drawOutline, "outline failed");
  HttpReply reply = f.call("/markObject", {{"position", "0"}});
  EXPECT_EQ(reply.status, 500);
  EXPECT_NE(reply.body.find("outline failed"), std::string::npos);
  EXPECT_EQ(f.desktop.count(DesktopOp::focusElement), 1u);  // the focusing stays done

  f.desktop.fail(DesktopOp::focusElement, "focus failed");
  EXPECT_EQ(f.call("/markObject", {{"position", "0"}}).status, 500);
  f.desktop.fail(DesktopOp::elementExists, "gone away");
  EXPECT_EQ(f.call("/checkObject", {{"position", "0"}}).status, 500);
}

TEST_F(ElementChecks, CheckTellsWhetherTheElementStillExists) {
  EXPECT_EQ(f.call("/checkObject", {{"position", "-1"}}).body, "true");
  f.desktop.remove(scene.pane);  // takes the button and the edit with it
  HttpReply reply = f.call("/checkObject", {{"position", "0"}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "false");
  EXPECT_EQ(f.call("/checkObject", {{"position", "-1"}}).body, "true");
}

TEST_F(ElementChecks, ItemNameIsWhatTheEntrysElementReadsAsNow) {
  // A combo box shows its selected item, else its value, which may have changed since the
  // press; its own name is its label's (as Windows names it) and never the item.
  f.desktop.change(scene.edit, [](ElementSpec& spec) { spec.value = "Express"; });
  const NodeId unset = f.desktop.add(scene.pane, elementSpec("Shipping", "ComboBox", "", "ComboBox", {10, 60, 110, 80}));
  const NodeId chosen = f.desktop.add(scene.pane, elementSpec("Carrier", "ComboBox", "", "ComboBox", {10, 90, 110, 110}));
  for (const char* item : {"Post", "Courier"})
    f.desktop.add(chosen, elementSpec(item, "ListItem", "", "ListItem", {10, 110, 110, 130}));
  recordClickOn(unset);
  recordClickOn(chosen);
  f.desktop.selectItem(f.desktop.handleOf(chosen), "Courier");
  f.desktop.fail(DesktopOp::shownItem, scene.window, "the window does not answer");
  f.desktop.clearCalls();
  struct Case {
    std::optional<std::string> position;
    int status;
    const char* name;  // with status 200
  };
  const std::vector<Case> cases = {
      {"0", 200, ""},          // a button shows no item: not its name "OK"
      {"1", 200, "Express"},
      {"-4", 200, "Express"},
      {"3", 200, ""},          // a combo box without a value or a selected item: not "Shipping"
      {"4", 200, "Courier"},   // its selected item
      {"2", 500, ""},          // the desktop's failure
      {"5", 500, ""},
      {"x", 500, ""},
      {std::nullopt, 500, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position.value_or("(absent)"));
    const HttpReply reply = f.call("/getItemName", {{"position", c.position}});
    ASSERT_EQ(reply.status, c.status) << reply.body;
    if (c.status != 200) continue;
    const Json item = Json::parse(reply.body);
    const std::size_t at = c.position == "-4" ? 1 : std::stoul(*c.position);
    EXPECT_EQ(reply.body, jsonText(Json::object({{"id", (*f.clicks().at(at))["id"]}, {"name", c.name}})));
    EXPECT_EQ(item["name"], c.name);
  }
  EXPECT_EQ(f.desktop.count(DesktopOp::getValue), 0u);
}

TEST_F(ElementChecks, AfterARemovalInTheMiddleLaterEntriesMoveUpWithTheirChains) {
  std::string middleId = (*f.clicks()[1])["id"];
  f.call("/removeEvent", {{"id", middleId}});
  ASSERT_EQ(f.clicks().size(), 2u);
  f.desktop.clearCalls();
  EXPECT_EQ(f.call("/markObject", {{"position", "1"}}).status, 200);
  EXPECT_EQ(screenCalls().back(), (DesktopCall{DesktopOp::drawOutline, "Editor"}));
  f.desktop.remove(scene.button);
  EXPECT_EQ(f.call("/checkObject", {{"position", "0"}}).body, "false");
  EXPECT_EQ(f.call("/checkObject", {{"position", "1"}}).body, "true");
}

// Every bad position, and every entry without a chain, fails before any desktop call.
TEST_F(ElementChecks, BadPositionsAndMissingChainsFailWithoutTouchingTheDesktop) {
  auto expectRefused = [&](const char* label, const RequestFields& fields) {
    SCOPED_TRACE(label);
    for (const char* route : {"/markObject", "/checkObject"}) {
      EXPECT_EQ(f.call(route, fields).status, 500) << route;
    }
  };
  expectRefused("missing", {});
  expectRefused("letters", {{"position", "two"}});
  expectRefused("past the end", {{"position", "3"}});
  expectRefused("before the start", {{"position", "-4"}});

  // An entry recorded before any capture succeeded has no chain.
  {
    StateGuard guard(f.state.lock);
    f.state.clicks.push_back(std::make_shared<const RecordedEntry>(Json::object()));
    f.state.elements.push_back(nullptr);
  }
  expectRefused("no chain", {{"position", "-1"}});

  f.call("/trash");
  expectRefused("after trash, first", {{"position", "0"}});
  expectRefused("after trash, last", {{"position", "-1"}});

  EXPECT_TRUE(screenCalls().empty());
  EXPECT_EQ(f.desktop.count(DesktopOp::elementExists), 0u);
  EXPECT_TRUE(f.sleeps().empty());
}

}  // namespace
}  // namespace rec
