#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "recording/element_checks.h"
#include "recording/selector_check.h"
#include "tests/support/recorder_fixture.h"

namespace rec {
namespace {

ElementSpec spec(std::string name, std::string cls, std::string type) {
  return selectorSpec(std::move(name), std::move(cls), std::move(type));
}

ElementSpec window(std::string title) {
  ElementSpec e = spec(std::move(title), "OrdersForm", "Window");
  e.nativeWindowHandle = 4242;
  return e;
}

// Each case builds its tree, captures `target` as the page's pointer would, changes the
// tree if it says so, and checks the capture's selector.
struct Case {
  const char* what;
  std::function<NodeId(ScriptedDesktop&)> build;  // returns the captured element
  std::function<void(ScriptedDesktop&, NodeId)> after;
  SelectorCheckLimits limits;
  const char* expected;  // the reply's JSON text, `visited` and `unreadable` left out
};

Json withoutCounts(Json health) {
  health.erase("visited");
  health.erase("unreadable");
  return health;
}

TEST(SelectorCheck, ResolvesTheCapturedSelectorOverTheTree) {
  const std::vector<Case> cases = {
      {"unique",
       [](ScriptedDesktop& d) {
         NodeId w = d.add(d.root(), window("Orders"));
         d.add(w, spec("Cancel", "Button", "Button"));
         return d.add(w, spec("OK", "Button", "Button"));
       },
       nullptr, {},
       R"({"matches": 1, "recorded": true, "level": null, "complete": true})"},
      {"two unnamed siblings",
       [](ScriptedDesktop& d) {
         NodeId w = d.add(d.root(), window("Orders"));
         d.add(w, spec("", "Edit", "Edit"));
         return d.add(w, spec("", "Edit", "Edit"));
       },
       nullptr, {},
       R"({"matches": 2, "recorded": true, "level": {"index": 2, "matches": 2, "name": "", "cls": "Edit", )"
       R"("controlTypeName": "Edit", "within": "Orders"}, "complete": true})"},
      {"two windows of one title",
       [](ScriptedDesktop& d) {
         d.add(d.add(d.root(), window("Orders")), spec("OK", "Button", "Button"));
         return d.add(d.add(d.root(), window("Orders")), spec("OK", "Button", "Button"));
       },
       nullptr, {},
       R"({"matches": 2, "recorded": true, "level": {"index": 1, "matches": 2, "name": "Orders", )"
       R"("cls": "OrdersForm", "controlTypeName": "Window", "within": "Desktop"}, "complete": true})"},
      {"a renamed window",
       [](ScriptedDesktop& d) { return d.add(d.add(d.root(), window("Orders")), spec("OK", "Button", "Button")); },
       [](ScriptedDesktop& d, NodeId ok) {
         d.change(ok - 1, [](ElementSpec& e) { e.name = "Orders (2)"; });
       },
       {},
       R"({"matches": 0, "recorded": false, "level": {"index": 1, "matches": 0, "name": "Orders", )"
       R"("cls": "OrdersForm", "controlTypeName": "Window", "within": "Desktop"}, "complete": true})"},
      {"a closed application",
       [](ScriptedDesktop& d) { return d.add(d.add(d.root(), window("Orders")), spec("OK", "Button", "Button")); },
       [](ScriptedDesktop& d, NodeId ok) { d.remove(ok - 1); }, {},
       R"({"matches": 0, "recorded": false, "level": {"index": 1, "matches": 0, "name": "Orders", )"
       R"("cls": "OrdersForm", "controlTypeName": "Window", "within": "Desktop"}, "complete": true})"},
      {"a depth above 1 reaches a namesake one level further down",
       [](ScriptedDesktop& d) {
         NodeId pane = d.add(d.add(d.root(), window("Orders")), spec("Body", "Pane", "Pane"));
         ElementSpec ok = spec("OK", "Button", "Button");
         ok.searchDepth = 2;
         NodeId first = d.add(pane, ok);
         d.add(d.add(pane, spec("", "Group", "Group")), ok);
         return first;
       },
       nullptr, {},
       R"({"matches": 2, "recorded": true, "level": {"index": 3, "matches": 2, "name": "OK", )"
       R"("cls": "Button", "controlTypeName": "Button", "within": "Body"}, "complete": true})"},
      {"a tree larger than the bound",
       [](ScriptedDesktop& d) {
         NodeId w = d.add(d.root(), window("Orders"));
         for (int i = 0; i < 200; ++i) d.add(w, spec("Row " + std::to_string(i), "Row", "DataItem"));
         return d.add(w, spec("OK", "Button", "Button"));
       },
       nullptr, {.maxVisited = 100},
       R"({"matches": 0, "recorded": false, "level": null, "complete": false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecorderFixture f;
    NodeId target = c.build(f.desktop);
    f.desktop.pointAt(target);
    f.startDesktop();
    const Json element = f.current()["element"];
    const ElementChain chain = f.currentChain();
    ASSERT_TRUE(chain);
    if (c.after) c.after(f.desktop, target);
    SelectorHealth health = selectorHealth(f.desktop, element, chain, c.limits);
    EXPECT_EQ(jsonText(withoutCounts(selectorHealthJson(health, selectorLevels(element)))), c.expected);
  }
}

// Nested selector nodes as a capture writes them, root first.
Json selector(const std::vector<SelectorLevel>& levels) {
  Json node = "";
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    Json n = Json::object();
    n["name"] = it->name;
    n["cls"] = it->cls;
    n["controlTypeName"] = it->controlTypeName;
    n["depth"] = it->depth;
    n["children"] = std::move(node);
    node = std::move(n);
  }
  return node;
}

TEST(SelectorCheck, ReadsOnlySelectorsOfTheCapturedForm) {
  const std::vector<SelectorLevel> levels = {{"Desktop", "#32769", "Pane", 0}, {"Orders", "W", "Window", 1}};
  EXPECT_EQ(jsonText(selector(selectorLevels(selector(levels)))), jsonText(selector(levels)));
  for (const char* bad : {R"(null)", R"("")", R"({"name": "a", "cls": "b", "controlTypeName": "c", "children": ""})",
                          R"({"name": "a", "cls": "b", "controlTypeName": "c", "depth": 1.5, "children": ""})",
                          R"({"name": 1, "cls": "b", "controlTypeName": "c", "depth": 1, "children": ""})",
                          R"({"name": "a", "cls": "b", "controlTypeName": "c", "depth": 1, "children": []})",
                          R"({"name": "a", "cls": "b", "controlTypeName": "c", "depth": 1})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW((void)selectorLevels(Json::parse(bad)), std::invalid_argument);
  }
}

// A selector that leaves a level out (deeper search depths) reaches an element from two
// nested matches above it; it is one element still.
TEST(SelectorCheck, AnElementReachedFromNestedMatchesIsCountedOnce) {
  ScriptedDesktop d;
  NodeId w = d.add(d.root(), window("Orders"));
  NodeId inner = d.add(d.add(w, spec("", "Group", "Group")), spec("", "Group", "Group"));
  NodeId ok = d.add(inner, spec("OK", "Button", "Button"));
  std::vector<SelectorLevel> levels = {{"Desktop", "#32769", "Pane", 0},
                                       {"Orders", "OrdersForm", "Window", 1},
                                       {"", "Group", "Group", 3},
                                       {"OK", "Button", "Button", 3}};
  SelectorSearch search(d, levels, d.handleOf(d.root()), d.handleOf(ok));
  while (!search.step(std::chrono::hours(1))) {
  }
  EXPECT_EQ(jsonText(withoutCounts(selectorHealthJson(search.health(), levels))),
            R"({"matches": 1, "recorded": true, "level": {"index": 2, "matches": 2, "name": "", )"
            R"("cls": "Group", "controlTypeName": "Group", "within": "Orders"}, "complete": true})");
}

// An element that does not answer (gone, a hung application, a lost bus) is counted and
// passed over, and the result is no longer complete: it might have been a match.
TEST(SelectorCheck, AnElementThatCannotBeReadIsCountedAndLeavesTheCheckIncomplete) {
  struct FailCase {
    const char* name;
    DesktopOp op;
    bool onOk;  // the failing element is the recorded one, else a sibling
    std::size_t matches;
    bool recorded;
  };
  const FailCase cases[] = {
      {"a sibling's name", DesktopOp::name, false, 1, true},
      {"the recorded one's type", DesktopOp::controlTypeName, true, 0, false},
      {"the window's children", DesktopOp::childElements, false, 0, false},
      {"the recorded one's name", DesktopOp::name, true, 0, false},
      {"the comparison with the recorded one", DesktopOp::isSameElement, true, 1, false},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecorderFixture f;
    NodeId w = f.desktop.add(f.desktop.root(), window("Orders"));
    NodeId other = f.desktop.add(w, spec("Cancel", "Button", "Button"));
    NodeId ok = f.desktop.add(w, spec("OK", "Button", "Button"));
    f.desktop.pointAt(ok);
    f.startDesktop();
    f.desktop.fail(c.op, c.op == DesktopOp::childElements ? w : c.onOk ? ok : other, "no answer");
    SelectorHealth health = selectorHealth(f.desktop, f.current()["element"], f.currentChain());
    EXPECT_EQ(health.matches, c.matches);
    EXPECT_EQ(health.recorded, c.recorded);
    EXPECT_FALSE(health.complete);
    EXPECT_GE(health.unreadable, 1u);
  }
}

// The route: the entry at `position`, or the current capture; failures as for
// /checkObject; no desktop call under the state's lock.
class CheckSelectorRoute : public ::testing::Test {
 protected:
  RecorderFixture f;
  NodeId win = f.desktop.add(f.desktop.root(), window("Orders"));
  NodeId first = f.desktop.add(win, spec("", "Edit", "Edit"));
  NodeId second = f.desktop.add(win, spec("", "Edit", "Edit"));
  NodeId ok = f.desktop.add(win, spec("OK", "Button", "Button"));

  void SetUp() override {
    f.desktop.pointAt(first);
    f.startDesktop();
    for (NodeId node : {first, ok}) {
      f.desktop.pointAt(node);
      f.call("/getAppByMouse");
      f.call("/setClick");
      f.mouse.press();
      ASSERT_TRUE(f.mouse.drain());
    }
    f.desktop.pointAt(second);
    f.call("/getAppByMouse");
    f.countCallsUnderLock();
  }
  void TearDown() override { EXPECT_EQ(f.callsUnderLock(), 0) << "a desktop call ran under the state's lock"; }
};

TEST_F(CheckSelectorRoute, AnswersForAnEntryOrTheCurrentCapture) {
  struct Row {
    RequestFields fields;
    std::size_t matches;
  };
  const std::vector<Row> rows = {
      {{{"position", "0"}}, 2}, {{{"position", " -1 "}}, 1}, {{}, 2}};
  for (const Row& row : rows) {
    Json reply = f.callJson("/checkSelector", row.fields);
    EXPECT_EQ(reply["matches"], row.matches) << reply.dump();
    EXPECT_EQ(reply["recorded"], true);
    EXPECT_EQ(reply["complete"], true);
  }
  EXPECT_EQ(f.callJson("/checkSelector", {{"position", "0"}})["level"]["index"], 2);
  // Wrapped like every route: the headers set before the first slice stay on the reply.
  HttpReply wrapped = f.call("/checkSelector");
  EXPECT_TRUE(std::any_of(wrapped.headers.begin(), wrapped.headers.end(),
                          [](const auto& h) { return h.first == "Access-Control-Allow-Methods"; }));
  EXPECT_FALSE(wrapped.resume);
  // The reply names the record it checked.
  EXPECT_EQ(f.callJson("/checkSelector")["id"], f.current()["id"]);
  EXPECT_EQ(f.callJson("/checkSelector", {{"position", "-1"}})["id"], (*f.clicks().back())["id"]);
}

TEST_F(CheckSelectorRoute, FailsWithATextAndChangesNothing) {
  const std::string before = f.call("/getClicks").body;
  struct Row {
    RequestFields fields;
    std::function<void()> arrange;
    const char* text;
  };
  const std::vector<Row> rows = {
      {{{"position", "2"}}, nullptr, ""},
      {{{"position", "x"}}, nullptr, ""},
      {{{"position", "0"}}, [this] { f.desktop.fail(DesktopOp::childElements, f.desktop.root(), "bus lost"); },
       "bus lost"},
      {{}, [this] { f.desktop.fail(DesktopOp::name, f.desktop.root(), "no registry"); }, "no registry"},
  };
  for (const Row& row : rows) {
    if (row.arrange) row.arrange();
    HttpReply reply = f.call("/checkSelector", row.fields);
    EXPECT_EQ(reply.status, 500);
    EXPECT_NE(reply.body.find(row.text), std::string::npos) << reply.body;
    f.desktop.healAll();
  }
  EXPECT_EQ(f.call("/getClicks").body, before);
}

// An entry brought back from the journal has no element: its selector is resolved afresh
// from the desktop's root, the element checks answer as for an element that is gone.
TEST_F(CheckSelectorRoute, AnEntryBroughtBackIsResolvedFromTheDesktopRoot) {
  {
    ListTurn turn(f.state.list_turn);
    StateGuard guard(f.state.lock);
    for (auto& chain : f.state.elements) chain = restoredChain();
  }
  Json reply = f.callJson("/checkSelector", {{"position", "-1"}});
  EXPECT_EQ(reply["matches"], 1) << reply.dump();
  EXPECT_EQ(reply["recorded"], false);
  EXPECT_EQ(f.callJson("/checkSelector", {{"position", "0"}})["matches"], 2);
  EXPECT_EQ(f.call("/checkObject", {{"position", "0"}}).body, "false");
  EXPECT_EQ(f.call("/markObject", {{"position", "0"}}).status, 200);
  EXPECT_EQ(f.console.lines().back(), "False");
  EXPECT_TRUE(f.sleeps().empty());
}

TEST(CheckSelectorRouteEmpty, WithoutACaptureOrForAnEntryBeforeOneItFails) {
  RecorderFixture f;
  f.desktop.pointAtNothing();
  f.startDesktop();
  EXPECT_EQ(f.call("/checkSelector").status, 500);
  f.call("/setClick");
  f.mouse.press();
  ASSERT_TRUE(f.mouse.drain());
  EXPECT_EQ(f.call("/checkSelector", {{"position", "0"}}).status, 500);
}

// Through the real service: a check that takes many slices lets another connection's
// request through before its own reply.
TEST(CheckSelectorSlices, OtherRequestsAreServedBetweenSlices) {
  RecorderFixture f;
  NodeId w = f.desktop.add(f.desktop.root(), window("Orders"));
  for (int i = 0; i < 1000; ++i) f.desktop.add(w, spec("Row " + std::to_string(i), "Row", "DataItem"));
  NodeId ok = f.desktop.add(w, spec("OK", "Button", "Button"));
  f.desktop.pointAt(ok);
  f.startDesktop();
  test::TestServer& server = f.serve();

  // Each compare takes a moment until the other request has been answered, so the whole
  // check lasts long (seconds) unless slices let that request through early.
  std::atomic<bool> started{false};
  std::atomic<bool> otherAnswered{false};
  f.desktop.setCallObserver([&](DesktopOp op, const std::string&) {
    if (op != DesktopOp::name || otherAnswered) return;
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  std::thread other([&] {
    for (int i = 0; !started && i < 10000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    test::HttpClient client(server.port());
    EXPECT_EQ(client.post("/getMouse", "").status, 200);
    otherAnswered = true;
  });
  test::TestReply check = server.post("/checkSelector", "");
  const bool answeredFirst = otherAnswered;
  other.join();
  f.desktop.setCallObserver(nullptr);
  EXPECT_EQ(check.status, 200) << check.body;
  EXPECT_TRUE(answeredFirst) << "the other request waited for the whole check";
  EXPECT_EQ(Json::parse(check.body)["matches"], 1);
}

}  // namespace
}  // namespace rec
