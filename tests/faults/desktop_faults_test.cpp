// Every desktop operation failing for every element of a capture, and at every step of
// the element checks. The expected outcome comes from one table of what each read of a
// capture feeds (the failure path, a fallback, or nothing); everything else in the
// state must stay as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json_text.h"
#include "tests/support/recorder_fixture.h"

namespace rec {
namespace {

constexpr const char* kError = "injected fault";

// The guarded fields and connect_object, taken at one instant.
struct Snapshot {
  Json status;
  ElementChain chain;
  std::vector<RecordPtr> clicks;
  std::vector<Json> clickValues;
  std::vector<ElementChain> elements;
  Json mousePos;
  std::vector<bool> flags;
  AutomationElement connectObject;
};

Snapshot snapshot(RecorderFixture& f) {
  Snapshot s;
  StateGuard guard(f.state.lock);
  s.status = f.state.status_;
  s.chain = f.state.element_control;
  s.clicks = f.state.clicks;
  for (const auto& c : s.clicks) s.clickValues.push_back(c->value());
  s.elements = f.state.elements;
  s.mousePos = f.state.mouse_pos;
  s.flags = {f.state.is_get_data, f.state.is_record,      f.state.is_set_text,
             f.state.is_get_text, f.state.is_select_item, f.state.ask_text};
  s.connectObject = f.state.connect_object;
  return s;
}

// Everything but the current record, its chain and connect_object.
void expectSameList(const Snapshot& before, const Snapshot& after) {
  EXPECT_EQ(after.clicks, before.clicks);
  EXPECT_EQ(after.clickValues, before.clickValues);
  EXPECT_EQ(after.elements, before.elements);
  EXPECT_EQ(after.mousePos, before.mousePos);
  EXPECT_EQ(after.flags, before.flags);
}

std::vector<NodeId> nodesOf(const ElementChain& chain) {
  std::vector<NodeId> nodes;
  if (chain) {
    for (const auto& e : *chain) nodes.push_back(ScriptedDesktop::nodeOf(e));
  }
  return nodes;
}

// The window's description with the part between `label` and `next` read as unreadable.
void unreadablePart(Json& app, const std::string& label, const std::string& next) {
  if (app.empty()) return;
  const std::string win = app["win"];
  const std::size_t start = win.find(label) + label.size();
  app["win"] = win.substr(0, start) + "?" + win.substr(win.find(next, start));
}

// What a capture of the element at chain[0] should end with when `op` fails for the
// elements in `failing` (chain indices).
struct Outcome {
  bool failurePath = false;
  Json record;  // the fault-free record with the fallbacks applied
  std::vector<std::string> lines;
};

Outcome expectedCapture(DesktopOp op, const std::vector<std::size_t>& failing, std::size_t chainSize,
                        Json record) {
  Outcome out;
  const std::size_t top = chainSize - 2;
  // ParentEntries run from just below the top-level element down to the element.
  auto entry = [&](std::size_t i) -> Json& { return record["parent"][top - 1 - i]; };
  bool failure = false;
  bool thumbnail = false;
  for (std::size_t i : failing) {
    const bool isElement = i == 0, isTop = i == top, isEntry = i < top;
    switch (op) {
      case DesktopOp::isSameElement:
        failure |= isElement;  // asked with the element under the pointer first
        break;
      case DesktopOp::parentElement:
      case DesktopOp::name:
      case DesktopOp::className:
      case DesktopOp::controlTypeName:
      case DesktopOp::searchDepth:
        failure = true;  // every element of the chain gives its selector node
        break;
      case DesktopOp::getExecutable:
        failure |= isTop;
        break;
      case DesktopOp::automationId:
        failure |= isEntry;
        if (isElement) record["control"] = Json::object();
        if (isTop) unreadablePart(record["app"], ", automation id ", ", rectangle ");
        break;
      case DesktopOp::nativeWindowHandle:
        if (isEntry) entry(i)["handle"] = "";
        if (isTop) record["app"] = Json::object();
        break;
      case DesktopOp::boundingRectangle:
        if (isElement && !record["control"].empty()) record["control"]["rec"] = "";
        if (isTop) unreadablePart(record["app"], ", rectangle ", ", name ");
        if (isEntry) {
          entry(i)["rec"] = "";
          out.lines.push_back(kError);
        }
        break;
      case DesktopOp::elementHandle:
        if (isElement && !record["control"].empty()) record["control"]["handle"] = "";
        break;
      case DesktopOp::captureElementImage:
        thumbnail |= isElement;
        break;
      case DesktopOp::elementUnderPointer:  // a call on no element: never for one node
      case DesktopOp::childElements:
      case DesktopOp::focusElement:
      case DesktopOp::drawOutline:
      case DesktopOp::elementExists:
      case DesktopOp::movePointer:  // a replay's, never a capture's
      case DesktopOp::clickAt:
      case DesktopOp::setValue:
      case DesktopOp::getValue:
      case DesktopOp::selectItem:
      case DesktopOp::shownItem:
        break;
    }
  }
  if (thumbnail) {
    record["control"] = Json::object();
    out.lines.insert(out.lines.begin(), std::string("rr ") + kError);
  }
  if (failure) {
    out.failurePath = true;
    out.lines = {std::string("eeror ") + kError};
  }
  out.record = std::move(record);
  return out;
}

std::vector<DesktopOp> allOps() {
  std::vector<DesktopOp> ops;
  for (std::size_t i = 0; i < kDesktopOpCount; ++i) ops.push_back(static_cast<DesktopOp>(i));
  return ops;
}

// A recorder with one recorded entry (a click on the edit) and the edit as the current
// record; the pointer then goes to `target`.
struct Recorded {
  RecorderFixture f;
  SampleScene scene = addSampleScene(f.desktop);

  Recorded() {
    // Flat images keep the many thumbnails of the table cheap.
    for (NodeId node : {scene.window, scene.pane, scene.button, scene.edit}) {
      f.desktop.change(node, [](ElementSpec& e) { e.imageWidth = 300, e.imageHeight = 3; });
    }
    f.desktop.pointAt(scene.edit);
    f.startDesktop();
    f.mouse.move(7, 8);
    EXPECT_EQ(f.call("/setClick").status, 200);
    f.mouse.press();
    f.mouse.release();
    EXPECT_TRUE(f.mouse.drain());
    EXPECT_EQ(f.clicks().size(), 1u);
    f.console.clear();
  }

  // The fault-free capture of `target`: its record without the id, and its chain.
  std::pair<Json, std::vector<NodeId>> cleanCaptureOf(NodeId target) {
    f.desktop.pointAt(target);
    Json record = f.callJson("/getAppByMouse");
    record.erase("id");
    std::vector<NodeId> chain = nodesOf(f.currentChain());
    // Back to the edit, so that the next capture of `target` is a change again.
    f.desktop.pointAt(scene.edit);
    f.callJson("/getAppByMouse");
    f.console.clear();
    return {record, chain};
  }
};

TEST(DesktopFaults, EveryOperationFailingForEveryElementOfACapture) {
  struct Scenario {
    const char* label;
    NodeId SampleScene::*target;
  };
  const Scenario scenarios[] = {{"button in a pane", &SampleScene::button},
                                {"top-level window itself", &SampleScene::window}};
  for (const Scenario& scenario : scenarios) {
    Json clean;
    std::vector<NodeId> cleanChain;
    {
      Recorded r;
      std::tie(clean, cleanChain) = r.cleanCaptureOf(r.scene.*scenario.target);
      ASSERT_GE(cleanChain.size(), 2u) << scenario.label;
    }
    for (DesktopOp op : allOps()) {
      if (op == DesktopOp::elementUnderPointer) continue;  // its own test below
      // Each element of the chain alone, then every element at once.
      std::vector<std::vector<std::size_t>> targets;
      std::vector<std::size_t> all;
      for (std::size_t i = 0; i < cleanChain.size(); ++i) {
        targets.push_back({i});
        all.push_back(i);
      }
      targets.push_back(all);
      for (const auto& failing : targets) {
        Recorded r;
        SCOPED_TRACE(std::string(scenario.label) + ", " + desktopOpName(op) + " failing for " +
                     (failing.size() > 1 ? "every element" : "chain element " + std::to_string(failing[0])));
        const Snapshot before = snapshot(r.f);
        if (failing.size() > 1) {
          r.f.desktop.fail(op, kError);
        } else {
          r.f.desktop.fail(op, cleanChain[failing[0]], kError);
        }
        const Outcome expected = expectedCapture(op, failing, cleanChain.size(), clean);

        r.f.desktop.pointAt(r.scene.*scenario.target);
        const HttpReply reply = r.f.call("/getAppByMouse");
        const Snapshot after = snapshot(r.f);
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.body, jsonText(after.status));
        EXPECT_EQ(r.f.console.lines(), expected.lines);
        expectSameList(before, after);
        if (expected.failurePath) {
          EXPECT_EQ(after.status, before.status);
          EXPECT_EQ(after.chain, before.chain);
          EXPECT_FALSE(after.connectObject);
          continue;
        }
        Json record = after.status;
        EXPECT_NE(record.value("id", ""), before.status.value("id", ""));
        record.erase("id");
        EXPECT_EQ(record, expected.record);
        EXPECT_EQ(nodesOf(after.chain), cleanChain);
        EXPECT_EQ(ScriptedDesktop::nodeOf(after.connectObject), cleanChain[0]);
      }
    }
  }
}

TEST(DesktopFaults, PointerQueryFailureIsA500AndChangesNothing) {
  Recorded r;
  const Snapshot before = snapshot(r.f);
  r.f.desktop.fail(DesktopOp::elementUnderPointer, kError);
  r.f.desktop.pointAt(r.scene.button);
  const HttpReply reply = r.f.call("/getAppByMouse");
  EXPECT_EQ(reply.status, 500);
  EXPECT_NE(reply.body.find(kError), std::string::npos) << reply.body;
  const Snapshot after = snapshot(r.f);
  expectSameList(before, after);
  EXPECT_EQ(after.status, before.status);
  EXPECT_EQ(after.chain, before.chain);
  EXPECT_EQ(after.connectObject, before.connectObject);
  EXPECT_TRUE(r.f.console.lines().empty());
}

TEST(DesktopFaults, EveryOperationFailingDuringTheElementChecks) {
  struct Expected {
    int mark;          // status of /markObject
    std::vector<std::string> markLines;
    bool waited;       // the 1-second wait before the outline
    int check;         // status of /checkObject
  };
  // The recorded entry's chain: edit, pane, window, root. Focusing goes to the window,
  // the outline and the existence test to the edit.
  auto expectedFor = [](DesktopOp op, bool failsOnWindow, bool failsOnEdit) {
    Expected e{200, {"True"}, true, 200};
    if (op == DesktopOp::focusElement && failsOnWindow) e = {500, {}, false, 200};
    if (op == DesktopOp::drawOutline && failsOnEdit) e.mark = 500;
    if (op == DesktopOp::elementExists && failsOnEdit) e.check = 500;
    return e;
  };
  for (DesktopOp op : allOps()) {
    // -1: every element; else one node of the chain.
    for (int which = -1; which < 4; ++which) {
      Recorded r;
      const NodeId chainNodes[] = {r.scene.edit, r.scene.pane, r.scene.window, r.f.desktop.root()};
      SCOPED_TRACE(std::string(desktopOpName(op)) + " failing for " +
                   (which < 0 ? "every element" : "chain element " + std::to_string(which)));
      if (which < 0) {
        r.f.desktop.fail(op, kError);
      } else {
        r.f.desktop.fail(op, chainNodes[which], kError);
      }
      const Expected expected = expectedFor(op, which < 0 || which == 2, which < 0 || which == 0);
      const Snapshot before = snapshot(r.f);
      r.f.desktop.clearCalls();

      const HttpReply mark = r.f.call("/markObject", {{"position", "0"}});
      EXPECT_EQ(mark.status, expected.mark) << mark.body;
      if (mark.status == 200) {
        EXPECT_EQ(mark.body, "");
      }
      if (mark.status == 500) {
        EXPECT_NE(mark.body.find(kError), std::string::npos) << mark.body;
      }
      EXPECT_EQ(r.f.console.lines(), expected.markLines);
      EXPECT_EQ(r.f.sleeps().size(), expected.waited ? 1u : 0u);
      EXPECT_EQ(r.f.desktop.count(DesktopOp::drawOutline), expected.waited ? 1u : 0u);

      const HttpReply check = r.f.call("/checkObject", {{"position", "-1"}});
      EXPECT_EQ(check.status, expected.check) << check.body;
      if (check.status == 200) {
        EXPECT_EQ(check.body, "true");
      }

      // Only the three check operations reach the desktop, and the state is untouched.
      for (const DesktopCall& call : r.f.desktop.calls()) {
        EXPECT_TRUE(call.op == DesktopOp::focusElement || call.op == DesktopOp::drawOutline ||
                    call.op == DesktopOp::elementExists)
            << desktopOpName(call.op);
      }
      const Snapshot after = snapshot(r.f);
      expectSameList(before, after);
      EXPECT_EQ(after.status, before.status);
      EXPECT_EQ(after.chain, before.chain);
      EXPECT_EQ(after.connectObject, before.connectObject);
    }
  }
}

}  // namespace
}  // namespace rec
