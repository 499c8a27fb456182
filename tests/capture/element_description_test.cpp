#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capture/element_description.h"
#include "tests/support/recorder_fixture.h"

namespace rec {
namespace {

ElementSpec orders() {
  ElementSpec w = elementSpec("Orders", "OrdersForm", "main", "Window", {10, 20, 810, 620});
  w.nativeWindowHandle = 100;
  return w;
}

TEST(ElementDescription, OneNeutralFormWithAPlaceholderForWhatCannotBeRead) {
  struct Case {
    const char* label;
    std::function<void(ElementSpec&)> edit;
    std::vector<DesktopOp> failing;
    std::string expected;
  };
  const Case cases[] = {
      {"every part", nullptr, {},
       "Window, class OrdersForm, automation id main, rectangle (10, 20, 810, 620), name Orders, handle 100"},
      {"empty texts", [](ElementSpec& e) { e.name = e.className = e.automationId = ""; }, {},
       "Window, class , automation id , rectangle (10, 20, 810, 620), name , handle 100"},
      {"line breaks", [](ElementSpec& e) { e.name = "two\nlines\r\n"; }, {},
       "Window, class OrdersForm, automation id main, rectangle (10, 20, 810, 620), name two lines  , handle 100"},
      {"backslashes and non-ASCII stay", [](ElementSpec& e) { e.name = "C:\\Orders \xc3\xa9t\xc3\xa9"; }, {},
       "Window, class OrdersForm, automation id main, rectangle (10, 20, 810, 620), name C:\\Orders \xc3\xa9t\xc3\xa9, "
       "handle 100"},
      {"control type", nullptr, {DesktopOp::controlTypeName},
       "?, class OrdersForm, automation id main, rectangle (10, 20, 810, 620), name Orders, handle 100"},
      {"class", nullptr, {DesktopOp::className},
       "Window, class ?, automation id main, rectangle (10, 20, 810, 620), name Orders, handle 100"},
      {"automation id", nullptr, {DesktopOp::automationId},
       "Window, class OrdersForm, automation id ?, rectangle (10, 20, 810, 620), name Orders, handle 100"},
      {"rectangle", nullptr, {DesktopOp::boundingRectangle},
       "Window, class OrdersForm, automation id main, rectangle ?, name Orders, handle 100"},
      {"name", nullptr, {DesktopOp::name},
       "Window, class OrdersForm, automation id main, rectangle (10, 20, 810, 620), name ?, handle 100"},
      {"handle", nullptr, {DesktopOp::nativeWindowHandle},
       "Window, class OrdersForm, automation id main, rectangle (10, 20, 810, 620), name Orders, handle ?"},
      {"nothing readable",
       nullptr,
       {DesktopOp::controlTypeName, DesktopOp::className, DesktopOp::automationId, DesktopOp::boundingRectangle,
        DesktopOp::name, DesktopOp::nativeWindowHandle},
       "?, class ?, automation id ?, rectangle ?, name ?, handle ?"},
  };
  for (const Case& c : cases) {
    ScriptedDesktop desktop;
    ElementSpec spec = orders();
    if (c.edit) c.edit(spec);
    const NodeId window = desktop.add(desktop.root(), spec);
    for (DesktopOp op : c.failing) desktop.fail(op, "unreadable");
    std::string description;
    EXPECT_NO_THROW(description = elementDescription(desktop, desktop.handleOf(window))) << c.label;
    EXPECT_EQ(description, c.expected) << c.label;
  }
}

// Every WindowScope command string carries a window's AppInfo, description and all, as
// quote-escaped JSON text: one double quote of the description's own would make every
// command string of the document invalid JSON.
TEST(ElementDescription, EveryCommandStringOfARecordingIsJson) {
  RecorderFixture f;
  ElementSpec first = elementSpec("Orders \\ 2024: {new}", "Orders\\Form", "main\twin", "Window", {0, 0, 800, 600});
  first.nativeWindowHandle = 100;
  first.executable = "C:\\Apps\\orders.exe";
  ElementSpec second = elementSpec("Invoices \xc3\xa9\nnext", "InvoiceForm", "", "Window", {800, 0, 1600, 600});
  second.nativeWindowHandle = 200;
  second.executable = "C:\\Program Files\\Invoices\\inv.exe";
  const NodeId a = f.desktop.add(f.desktop.root(), first);
  const NodeId b = f.desktop.add(f.desktop.root(), second);
  const NodeId okA = f.desktop.add(a, elementSpec("O\\K", "Button", "ok", "Button", {10, 10, 110, 32}));
  const NodeId fieldB = f.desktop.add(b, elementSpec("Total: [sum]", "Edit", "total", "Edit", {810, 10, 1010, 32}));
  for (NodeId node : {a, b, okA, fieldB}) {
    f.desktop.change(node, [](ElementSpec& e) { e.imageWidth = 30, e.imageHeight = 3; });
  }
  f.desktop.pointAt(okA);
  f.startDesktop();

  // A click in the first window, a get-text in the second, a click back in the first.
  const std::pair<const char*, NodeId> steps[] = {{"/setClick", okA}, {"/getText", fieldB}, {"/setClick", okA}};
  int moved = 0;
  for (const auto& [route, node] : steps) {
    f.desktop.pointAt(node);
    f.callJson("/getAppByMouse");  // the page's poll: what a click records
    ++moved;
    f.mouse.move(moved, moved);
    ASSERT_TRUE(f.mouse.drain());
    ASSERT_EQ(f.call(route).status, 200) << route;
    f.mouse.click();
    ASSERT_TRUE(f.mouse.drain());
  }
  ASSERT_EQ(f.clicks().size(), 3u);

  const HttpReply reply = f.call("/getBot");
  ASSERT_EQ(reply.status, 200) << reply.body;
  const Json document = Json::parse(reply.body);
  std::vector<std::string> commands;
  std::function<void(const Json&)> collect = [&](const Json& list) {
    for (const Json& c : list) {
      commands.push_back(c["command"].get<std::string>());
      collect(c["children"]);
    }
  };
  collect(document["project"]["commands"]);
  int windowScopes = 0;
  for (const std::string& command : commands) {
    if (command == "{app_connected}") continue;  // the block's condition
    const Json parsed = Json::parse(command, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << command;
    ASSERT_TRUE(parsed["Selector"].is_string()) << command;
    if (parsed["module"] == "WindowScope") {
      ++windowScopes;
      EXPECT_NE(parsed["Selector"].get<std::string>().find("\"win\": \"Window, class "), std::string::npos) << command;
    }
  }
  EXPECT_EQ(windowScopes, 3);  // the top one, then one at each change of window
}

}  // namespace
}  // namespace rec
