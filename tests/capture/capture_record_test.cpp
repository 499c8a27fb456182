#include "capture/capture_record.h"

#include <gtest/gtest.h>

namespace rec {
namespace {

// The button-in-a-pane-in-a-window capture, written out key by key in the fixed order.
TEST(CaptureRecord, WorkedExampleKeepsEveryKeyInItsOrder) {
  Json element = makeSelectorNode(
      "Desktop", "Root", "Pane", 0,
      makeSelectorNode("Editor", "Main", "Window", 1,
                       makeSelectorNode("", "Panel", "Pane", 2,
                                        makeSelectorNode("OK", "Btn", "Button", 3, ""))));
  Json parent = Json::array({makeParentEntry("p", "Panel", "0", "", "(0, 0, 9, 9)", "Pane"),
                             makeParentEntry("ok", "Btn", "77", "OK", "", "Button")});
  Json record = makeCaptureRecord(
      makeControlInfo("ok", "Btn", "77", "OK", "(1, 2, 3, 4)", "iVBOR"),
      makeAppInfo("Window \"Editor\"", "Editor", executableName("C:\\Apps\\ed.exe"),
                  "C:\\Apps\\ed.exe", "Main", 4242),
      std::move(parent), makePosition(10, -20), "an-id", std::move(element));
  record["module"] = makeActionTag("SetValue");

  EXPECT_EQ(jsonText(record),
            R"J({"control": {"ctrlid": "ok", "cls": "Btn", "handle": "77", "name": "OK", "rec": "(1, 2, 3, 4)", "capture": "iVBOR"}, )J"
            R"J("app": {"win": "Window \"Editor\"", "title": "Editor", "app": "ed.exe", "path": "C:\\Apps\\ed.exe", "class": "Main", "handle_": 4242}, )J"
            R"J("parent": [{"ctrlid": "p", "cls": "Panel", "handle": "0", "title": "", "rec": "(0, 0, 9, 9)", "act": true, "ctrltype": "Pane"}, )J"
            R"J({"ctrlid": "ok", "cls": "Btn", "handle": "77", "title": "OK", "rec": "", "act": true, "ctrltype": "Button"}], )J"
            R"J("status": "ready", "position": {"x": 10, "y": -20}, "module": {"module": "SetValue", "module_name": "WindowsControl"}, )J"
            R"J("id": "an-id", )J"
            R"J("element": {"name": "Desktop", "cls": "Root", "controlTypeName": "Pane", "depth": 0, "children": )J"
            R"J({"name": "Editor", "cls": "Main", "controlTypeName": "Window", "depth": 1, "children": )J"
            R"J({"name": "", "cls": "Panel", "controlTypeName": "Pane", "depth": 2, "children": )J"
            R"J({"name": "OK", "cls": "Btn", "controlTypeName": "Button", "depth": 3, "children": ""}}}}, )J"
            R"J("text": ""})J");
}

// A top-level element with no thumbnail, captured before any pointer move.
TEST(CaptureRecord, EmptySubRecordsStayEmptyObjectsAndArrays) {
  Json record = makeCaptureRecord(Json::object(), Json(), Json(), Json::object(), "id",
                                  makeSelectorNode("Desktop", "Root", "Pane", 0,
                                                   makeSelectorNode("W", "C", "Window", 1, "")));
  EXPECT_EQ(jsonText(record),
            R"J({"control": {}, "app": {}, "parent": [], "status": "ready", "position": {}, "module": null, "id": "id", )J"
            R"J("element": {"name": "Desktop", "cls": "Root", "controlTypeName": "Pane", "depth": 0, "children": )J"
            R"J({"name": "W", "cls": "C", "controlTypeName": "Window", "depth": 1, "children": ""}}, "text": ""})J");
}

TEST(CaptureRecord, ExecutableNameIsThePartAfterTheLastBackslash) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\Apps\\orders.exe", "orders.exe"},
      {"orders.exe", "orders.exe"},
      {"C:\\Apps\\", ""},
      {"", ""},
      {"/usr/bin/gedit", "gedit"},
      {"\\\\server\\share\\t\u00e4st.exe", "t\u00e4st.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(executableName(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace rec
