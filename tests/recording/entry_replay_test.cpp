#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recording/entry_replay.h"
#include "tests/support/recorder_fixture.h"

namespace rec {
namespace {

ElementSpec spec(std::string name, std::string cls, std::string type, ScriptedRect rect) {
  ElementSpec e = selectorSpec(std::move(name), std::move(cls), std::move(type));
  e.rectangle = rect;
  return e;
}

// root > "Orders" > "Form" > button "OK", edit "Field" (reads "hello"), combo box "Size"
// with the items "Small" and "Large", and a menu "View" whose open popup's item "Status
// Bar" lies below it.
struct Scene {
  RecorderFixture f;
  NodeId window = f.desktop.add(f.desktop.root(), spec("Orders", "OrdersForm", "Window", {100, 100, 900, 700}));
  NodeId form = f.desktop.add(window, spec("Form", "Pane", "Pane", {110, 140, 890, 690}));
  NodeId ok = f.desktop.add(form, spec("OK", "Button", "Button", {200, 600, 310, 622}));
  NodeId field = f.desktop.add(form, spec("Field", "Edit", "Edit", {200, 200, 350, 240}));
  NodeId size = f.desktop.add(form, spec("Size", "ComboBox", "ComboBox", {200, 300, 350, 324}));
  NodeId small = f.desktop.add(size, spec("Small", "ListItem", "ListItem", {200, 324, 350, 348}));
  NodeId large = f.desktop.add(size, spec("Large", "ListItem", "ListItem", {200, 348, 350, 372}));
  NodeId view = f.desktop.add(form, spec("View", "Menu", "Menu", {120, 150, 170, 170}));
  NodeId statusBar = f.desktop.add(view, spec("Status Bar", "MenuItem", "MenuItem", {120, 170, 260, 190}));

  Scene() {
    f.desktop.change(field, [](ElementSpec& e) { e.value = "hello"; });
    f.desktop.pointAt(ok);
    f.startDesktop();
  }

  // One entry recorded by a press in `mode` on `node`, with `text`; its position.
  int record(const char* mode, NodeId node, const char* text = nullptr) {
    f.desktop.pointAt(node);
    f.call("/getAppByMouse");
    f.prompt.autoAnswer("typed");
    f.call(mode);
    f.mouse.click();
    EXPECT_TRUE(f.mouse.drain());
    const int at = static_cast<int>(f.clicks().size()) - 1;
    if (text) {
      EXPECT_EQ(f.call("/itemName", {{"position", std::to_string(at)}, {"name", text}}).status, 200);
    }
    return at;
  }
};

struct Case {
  const char* what;
  const char* mode;
  NodeId Scene::*target;
  const char* text;
  std::function<void(Scene&)> after;  // the desktop changed after the recording
  const char* act;
  const char* reply;  // nullptr: any reply of one match
  std::vector<ScriptedDesktop::Click> clicks;  // their points (the node is not compared)
  std::function<void(Scene&)> check;
};

TEST(PlayEntry, FindsTheElementAgainAndDoesWhatWasRecordedOnlyOnOneMatch) {
  const char* found = R"({"matches": 1, "complete": true, "level": null, )";
  const std::vector<Case> cases = {
      {"a click, found and done", "/setClick", &Scene::ok, nullptr, nullptr, "1",
       R"({"matches": 1, "complete": true, "level": null, "done": true, "text": "", "error": ""})",
       {{255, 611, 0}}, nullptr},
      {"a click, found only", "/setClick", &Scene::ok, nullptr, nullptr, "0",
       R"({"matches": 1, "complete": true, "level": null, "done": false, "text": "", "error": ""})", {},
       nullptr},
      {"a click on a button partly outside its pane: the centre of what shows", "/setClick", &Scene::ok,
       nullptr, [](Scene& s) { s.f.desktop.change(s.ok, [](ElementSpec& e) { e.rectangle = {850, 600, 1000, 622}; }); },
       "1", nullptr, {{870, 611, 0}},
       [](Scene& s) { EXPECT_EQ(s.f.desktop.clicks().at(0).node, s.ok); }},
      {"a button renamed: missing at its level", "/setClick", &Scene::ok, nullptr,
       [](Scene& s) { s.f.desktop.change(s.ok, [](ElementSpec& e) { e.name = "Save"; }); }, "1",
       R"({"matches": 0, "complete": true, "level": {"index": 3, "matches": 0, "name": "OK", "cls": "Button", )"
       R"("controlTypeName": "Button", "within": "Form"}, "done": false, "text": "", )"
       R"("error": "the selector finds no element: nothing was done"})",
       {}, nullptr},
      {"a second button of that name: ambiguous, nothing clicked", "/setClick", &Scene::ok, nullptr,
       [](Scene& s) { s.f.desktop.add(s.form, spec("OK", "Button", "Button", {400, 600, 510, 622})); }, "1",
       R"({"matches": 2, "complete": true, "level": {"index": 3, "matches": 2, "name": "OK", "cls": "Button", )"
       R"("controlTypeName": "Button", "within": "Form"}, "done": false, "text": "", )"
       R"("error": "the selector finds 2 elements: nothing was done"})",
       {}, nullptr},
      {"a click on a button another window covers", "/setClick", &Scene::ok, nullptr,
       [](Scene& s) {
         NodeId cover = s.f.desktop.add(s.f.desktop.root(), spec("Popup", "PopupWnd", "Window", {150, 550, 400, 650}));
         s.f.desktop.add(cover, spec("Notice", "Static", "Text", {160, 590, 390, 630}));
       },
       "1",
       R"({"matches": 1, "complete": true, "level": null, "done": false, "text": "", )"
       R"("error": "not clicked: Text \"Notice\" of the window \"Popup\" lies over it"})",
       {}, nullptr},
      {"a click on an open popup's item, which hangs under its menu in the bar", "/setClick", &Scene::statusBar,
       nullptr, nullptr, "1", nullptr, {{190, 180, 0}},
       [](Scene& s) { EXPECT_EQ(s.f.desktop.clicks().at(0).node, s.statusBar); }},
      {"a click on a button whose label lies over it", "/setClick", &Scene::ok, nullptr,
       [](Scene& s) { s.f.desktop.add(s.ok, spec("OK", "Label", "Text", {220, 604, 290, 618})); }, "1",
       nullptr, {{255, 611, 0}}, nullptr},
      {"a text set", "/setText", &Scene::field, "new text", nullptr, "1",
       R"({"matches": 1, "complete": true, "level": null, "done": true, "text": "", "error": ""})", {},
       [](Scene& s) { EXPECT_EQ(s.f.desktop.spec(s.field).value, "new text"); }},
      {"a text that reads back different", "/setText", &Scene::field, "new text",
       [](Scene& s) { s.f.desktop.change(s.field, [](ElementSpec& e) { e.readsBack = "NEW TEXT"; }); }, "1",
       R"({"matches": 1, "complete": true, "level": null, "done": false, "text": "", )"
       R"("error": "the text set reads back different"})",
       {}, nullptr},
      {"a text read", "/getText", &Scene::field, nullptr, nullptr, "1",
       R"({"matches": 1, "complete": true, "level": null, "done": true, "text": "hello", "error": ""})", {},
       nullptr},
      {"a text found only: not read", "/getText", &Scene::field, nullptr, nullptr, "0",
       R"({"matches": 1, "complete": true, "level": null, "done": false, "text": "", "error": ""})", {},
       [](Scene& s) { EXPECT_EQ(s.f.desktop.count(DesktopOp::getValue), 0u); }},
      {"an item chosen", "/selectItem", &Scene::size, "Large", nullptr, "1",
       R"({"matches": 1, "complete": true, "level": null, "done": true, "text": "", "error": ""})", {},
       [](Scene& s) {
         EXPECT_TRUE(s.f.desktop.spec(s.large).selected);
         EXPECT_FALSE(s.f.desktop.spec(s.small).selected);
       }},
      {"an item the list no longer has", "/selectItem", &Scene::size, "Medium", nullptr, "1",
       R"({"matches": 1, "complete": true, "level": null, "done": false, "text": "", )"
       R"("error": "the action failed: the list has no item of that name"})",
       {}, nullptr},
      {"an item entry without a text", "/selectItem", &Scene::size, "", nullptr, "1",
       R"({"matches": 1, "complete": true, "level": null, "done": false, "text": "", )"
       R"("error": "the entry names no item to choose"})",
       {}, nullptr},
      {"a hung application: the action's call times out", "/setText", &Scene::field, "x",
       [](Scene& s) { s.f.desktop.fail(DesktopOp::setValue, s.field, "the application did not answer in 1 s"); },
       "1",
       R"({"matches": 1, "complete": true, "level": null, "done": false, "text": "", )"
       R"("error": "the action failed: the application did not answer in 1 s"})",
       {}, nullptr},
      {"a hung application: its window's name times out", "/setClick", &Scene::ok, nullptr,
       [](Scene& s) { s.f.desktop.fail(DesktopOp::name, s.window, "the application did not answer in 1 s"); },
       "1",
       // The window that did not answer might have been the match: the search is incomplete.
       R"({"matches": 0, "complete": false, "level": {"index": 1, "matches": 0, "name": "Orders", )"
       R"("cls": "OrdersForm", "controlTypeName": "Window", "within": "Desktop"}, "done": false, "text": "", )"
       R"("error": "1 element did not answer, so the search is incomplete: nothing was done"})",
       {}, nullptr},
      {"a window that cannot be brought to the front", "/getText", &Scene::field, nullptr,
       [](Scene& s) { s.f.desktop.change(s.window, [](ElementSpec& e) { e.focusResult = false; }); }, "1",
       R"({"matches": 1, "complete": true, "level": null, "done": false, "text": "", )"
       R"("error": "its window could not be brought to the front"})",
       {}, [](Scene& s) { EXPECT_EQ(s.f.desktop.count(DesktopOp::drawOutline), 0u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    const int at = s.record(c.mode, s.*c.target, c.text);
    if (c.after) c.after(s);
    s.f.desktop.clearCalls();
    const HttpReply reply = s.f.call("/playEntry", {{"position", std::to_string(at)}, {"act", c.act}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    if (c.reply) {
      EXPECT_EQ(reply.body, c.reply);
    } else {
      EXPECT_EQ(reply.body.rfind(found, 0), 0u) << reply.body;
    }
    std::vector<ScriptedDesktop::Click> clicks = s.f.desktop.clicks();
    ASSERT_EQ(clicks.size(), c.clicks.size());
    for (std::size_t i = 0; i < clicks.size(); ++i) {
      EXPECT_EQ(clicks[i].x, c.clicks[i].x);
      EXPECT_EQ(clicks[i].y, c.clicks[i].y);
    }
    // Shown only when exactly one was found; never more than one thing acted on.
    const Json body = Json::parse(reply.body);
    const bool one = body["matches"] == 1;
    // A click's window comes forward only when something lies over the element.
    const bool click = std::string(c.mode) == "/setClick" && std::string(c.act) == "1";
    const bool covered = body["error"].get<std::string>().rfind("not clicked", 0) == 0;
    EXPECT_EQ(s.f.desktop.count(DesktopOp::focusElement), one && (!click || covered) ? 1u : 0u);
    EXPECT_LE(s.f.desktop.count(DesktopOp::setValue) + s.f.desktop.count(DesktopOp::selectItem) + clicks.size(),
              1u);
    if (c.check) c.check(s);
    // Nothing of it was recorded.
    EXPECT_EQ(s.f.clicks().size(), static_cast<std::size_t>(at + 1));
  }
}

TEST(PlayEntry, RefusesABadRequestBeforeAskingTheDesktop) {
  Scene s;
  s.record("/setClick", s.ok);
  s.f.desktop.clearCalls();
  const std::vector<RequestFields> rows = {
      {{"position", "1"}}, {{"position", "x"}}, {}, {{"position", "0"}, {"act", "2"}}, {{"position", "0"}, {"act", ""}}};
  for (const RequestFields& fields : rows) EXPECT_EQ(s.f.call("/playEntry", fields).status, 500);
  EXPECT_TRUE(s.f.desktop.calls().empty());
  // Without act, the element is found only.
  EXPECT_EQ(s.f.callJson("/playEntry", {{"position", "-1"}})["done"], false);
  EXPECT_TRUE(s.f.desktop.clicks().empty());
}

TEST(PlayEntry, EscapeSaysARunWasStoppedUntilTheNextStepBegins) {
  Scene s;
  s.record("/setClick", s.ok);
  auto stopped = [&s] {
    StateGuard guard(s.f.state.lock);
    return s.f.state.run_stopped;
  };
  EXPECT_FALSE(stopped());
  s.f.keys.key("esc");
  ASSERT_TRUE(s.f.keys.drain());
  EXPECT_TRUE(stopped());
  s.f.call("/playEntry", {{"position", "0"}});
  EXPECT_FALSE(stopped());
  s.f.keys.key("a");
  ASSERT_TRUE(s.f.keys.drain());
  EXPECT_FALSE(stopped());
}

TEST(PlayEntry, ReadsRectanglesOfTheBoundingRectangleForm) {
  EXPECT_EQ(parseElementRect("(1, 2, 30, 40)"), (ElementRect{1, 2, 30, 40}));
  EXPECT_EQ(parseElementRect("(-5,-6,7,8)"), (ElementRect{-5, -6, 7, 8}));
  EXPECT_FALSE(parseElementRect(""));
  EXPECT_FALSE(parseElementRect("(1, 2, 3)"));
  EXPECT_FALSE(parseElementRect("(1, 2, 3, 4) and more"));
}

}  // namespace
}  // namespace rec
