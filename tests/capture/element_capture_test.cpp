#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capture/capture_record.h"
#include "capture/element_capture.h"
#include "image/decode/png_decode.h"
#include "image/image.h"
#include "tests/support/base64_decode.h"
#include "tests/support/recorder_fixture.h"

namespace rec {
namespace {

std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

class ElementCapture : public ::testing::Test {
 protected:
  RecorderFixture f;
  SampleScene scene = addSampleScene(f.desktop);

  Json poll() { return f.callJson("/getAppByMouse"); }
  // A successful capture of `node`; returns its id.
  std::string captureOf(NodeId node) {
    f.desktop.pointAt(node);
    Json record = poll();
    EXPECT_TRUE(record.contains("id")) << jsonText(record);
    return record.value("id", "");
  }
};

TEST_F(ElementCapture, RecordOfAButtonInAPaneOfAWindow) {
  f.desktop.pointAt(scene.button);
  Json r = poll();

  EXPECT_EQ(keysOf(r), (std::vector<std::string>{"control", "app", "parent", "status", "position",
                                                  "module", "id", "element", "text"}));
  Json control = r["control"];
  EXPECT_EQ(keysOf(control), (std::vector<std::string>{"ctrlid", "cls", "handle", "name", "rec", "capture"}));
  EXPECT_EQ(control["ctrlid"], "okButton");
  EXPECT_EQ(control["cls"], "Button");
  EXPECT_EQ(control["handle"], "4242");  // elementHandle: the nearest window's
  EXPECT_EQ(control["name"], "OK");
  EXPECT_EQ(control["rec"], "(200, 600, 310, 622)");

  EXPECT_EQ(jsonText(r["app"]),
            R"({"win": "Window, class EditorFrame, automation id , rectangle (100, 100, 900, 700), name Editor, )"
            R"(handle 4242", "title": "Editor", "app": "editor.exe", )"
            R"("path": "C:\\Apps\\editor.exe", "class": "EditorFrame", "handle_": 4242})");

  ASSERT_EQ(r["parent"].size(), 2u);
  EXPECT_EQ(jsonText(r["parent"][0]),
            R"j({"ctrlid": "body", "cls": "BodyPane", "handle": "0", "title": "Body", )j"
            R"j("rec": "(110, 140, 890, 690)", "act": true, "ctrltype": "Pane"})j");
  EXPECT_EQ(r["parent"][1]["title"], "OK");

  EXPECT_EQ(r["status"], "ready");
  EXPECT_EQ(r["position"], Json::object());  // no pointer move yet
  EXPECT_TRUE(r["module"].is_null());
  EXPECT_EQ(r["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(r["text"], "");

  // The selector nests from the root down to the button; depth as read.
  const Json* node = &r["element"];
  for (auto [name, depth] : std::vector<std::pair<std::string, int>>{
           {"Desktop", 0}, {"Editor", 1}, {"Body", 2}, {"OK", 3}}) {
    EXPECT_EQ((*node)["name"], name);
    EXPECT_EQ((*node)["depth"], depth);
    EXPECT_EQ(keysOf(*node), (std::vector<std::string>{"name", "cls", "controlTypeName", "depth", "children"}));
    node = &(*node)["children"];
  }
  EXPECT_EQ(*node, "");

  ElementChain chain = f.currentChain();
  ASSERT_TRUE(chain);
  std::vector<NodeId> nodes;
  for (const auto& e : *chain) nodes.push_back(ScriptedDesktop::nodeOf(e));
  EXPECT_EQ(nodes, (std::vector<NodeId>{scene.button, scene.pane, scene.window, f.desktop.root()}));
  EXPECT_TRUE(f.console.lines().empty());
}

TEST_F(ElementCapture, TopLevelElementHasNoParentsAndTwoSelectorLevels) {
  f.desktop.pointAt(scene.window);
  Json r = poll();
  EXPECT_EQ(r["parent"], Json::array());
  EXPECT_EQ(r["control"]["name"], "Editor");
  EXPECT_EQ(r["app"]["title"], "Editor");
  EXPECT_EQ(r["element"]["children"]["name"], "Editor");
  EXPECT_EQ(r["element"]["children"]["children"], "");
}

TEST_F(ElementCapture, InstallTakesTheLastPointerPosition) {
  {
    StateGuard guard(f.state.lock);
    f.state.mouse_pos = makePosition(12, 34);
  }
  f.desktop.pointAt(scene.edit);
  EXPECT_EQ(jsonText(poll()["position"]), R"({"x": 12, "y": 34})");
}

TEST_F(ElementCapture, UnchangedPollIsOnePointerQueryAndOneSameElementTest) {
  std::string id = captureOf(scene.button);
  f.desktop.clearCalls();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(poll()["id"], id);
  std::vector<DesktopCall> calls = f.desktop.calls();
  ASSERT_EQ(calls.size(), 6u);
  for (std::size_t i = 0; i < calls.size(); i += 2) {
    EXPECT_EQ(calls[i].op, DesktopOp::elementUnderPointer);
    EXPECT_EQ(calls[i + 1].op, DesktopOp::isSameElement);
  }
}

TEST_F(ElementCapture, AnotherElementGetsANewIdAndReturningCapturesAgain) {
  std::string first = captureOf(scene.button);
  std::string second = captureOf(scene.edit);
  std::string third = captureOf(scene.button);
  EXPECT_NE(first, second);
  EXPECT_NE(first, third);
  EXPECT_NE(second, third);
}

TEST_F(ElementCapture, CaptureAfterAFailureIsForcedAndGetsANewId) {
  std::string before = captureOf(scene.button);
  f.desktop.fail(DesktopOp::isSameElement, "stale element");
  EXPECT_EQ(poll()["id"], before);
  EXPECT_FALSE(f.state.connect_object);
  f.desktop.healAll();
  f.desktop.clearCalls();
  std::string after = captureOf(scene.button);  // same element, yet captured again
  EXPECT_NE(after, before);
  EXPECT_EQ(f.desktop.count(DesktopOp::isSameElement), 0u);
}

TEST_F(ElementCapture, NoDesktopCallWhileTheStateIsLocked) {
  f.countCallsUnderLock();
  captureOf(scene.button);
  captureOf(scene.button);
  EXPECT_EQ(f.callsUnderLock(), 0);
}

TEST_F(ElementCapture, PointerQueryFailureReachesTheCallerAndChangesNothing) {
  std::string id = captureOf(scene.button);
  AutomationElement held = f.state.connect_object;
  f.desktop.fail(DesktopOp::elementUnderPointer, "no desktop");
  HttpReply reply = f.call("/getAppByMouse");
  EXPECT_EQ(reply.status, 500);
  EXPECT_NE(reply.body.find("no desktop"), std::string::npos);
  EXPECT_EQ(f.state.connect_object, held);
  EXPECT_EQ(f.current()["id"], id);
  EXPECT_TRUE(f.console.lines().empty());
  EXPECT_THROW(getElementData(f.app), PlatformError);
}

// Pointer on the root, on nothing: the failure path, and before any success the reply
// is the initial empty record with only what a pointer move wrote into it.
TEST_F(ElementCapture, NothingToCaptureTakesTheFailurePath) {
  for (bool onRoot : {true, false}) {
    SCOPED_TRACE(onRoot ? "root" : "nothing");
    f.console.clear();
    if (onRoot) {
      f.desktop.pointAt(f.desktop.root());
    } else {
      f.desktop.pointAtNothing();
    }
    EXPECT_EQ(poll(), Json::object());
    EXPECT_FALSE(f.state.connect_object);
    ASSERT_EQ(f.console.linesStartingWith("eeror ").size(), 1u);
    EXPECT_FALSE(f.currentChain());
    // Every poll over the desktop fails this way: it must not grab the screen each time.
    EXPECT_EQ(f.desktop.count(DesktopOp::captureElementImage), 0u);
  }
  {
    StateGuard guard(f.state.lock);
    Json position = makePosition(1, 2);
    f.state.status_.swapPosition(position);
  }
  EXPECT_EQ(jsonText(poll()), R"({"position": {"x": 1, "y": 2}})");
}

struct ThumbnailCase {
  int width, height;
  int thumbWidth, thumbHeight;  // 0: the thumbnail fails
};

TEST_F(ElementCapture, ThumbnailIs300WideWithTheHeightTruncated) {
  const ThumbnailCase cases[] = {
      {110, 22, 300, 59}, {7, 21, 300, 899}, {150, 40, 300, 80}, {300, 10, 300, 10},
      {600, 2, 300, 1},   {0, 20, 0, 0},     {20, 0, 0, 0},      {301, 1, 0, 0},
      // Thin and tall: up to the bound as it scales, above it at the bound.
      {75, 1024, 300, 4096}, {1, 300, 300, 4096}, {1, 20000, 300, 4096},
  };
  for (const ThumbnailCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    f.console.clear();
    f.desktop.change(scene.button, [&](ElementSpec& s) {
      s.imageWidth = c.width;
      s.imageHeight = c.height;
      s.checkered = true;
    });
    f.desktop.pointAt(scene.edit);
    poll();
    f.desktop.pointAt(scene.button);
    Json r = poll();
    EXPECT_TRUE(std::filesystem::exists("a.png"));
    EXPECT_EQ(std::filesystem::status("a.png").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    if (c.width > 0 && c.height > 0) {  // a.png holds the captured pixels, thumbnail or not
      const Image written = readPngFile("a.png");
      EXPECT_EQ(written.width, c.width);
      EXPECT_EQ(written.height, c.height);
    }
    if (c.thumbWidth == 0) {
      EXPECT_EQ(r["control"], Json::object());
      EXPECT_EQ(f.console.linesStartingWith("rr ").size(), 1u);
      EXPECT_EQ(r["app"]["title"], "Editor");  // the rest is complete
      EXPECT_EQ(r["parent"].size(), 2u);
      continue;
    }
    EXPECT_TRUE(f.console.lines().empty());
    Image thumb = decodePng(base64Decode(r["control"]["capture"].get<std::string>()));
    EXPECT_EQ(thumb.width, c.thumbWidth);
    EXPECT_EQ(thumb.height, c.thumbHeight);
  }
}

// A named pipe where the scratch image goes must not hold up the capture (and with it the
// service): the image is refused unopened, the record is whole, and it heals once gone.
TEST_F(ElementCapture, ScratchImageThatIsNoRegularFileIsRefusedUnopened) {
  namespace fs = std::filesystem;
  const TempFolder dir(TempFolder::asWorkingDirectory);
  ASSERT_EQ(::mkfifo("a.png", 0600), 0);
  f.desktop.pointAt(scene.button);
  Json r = poll();
  EXPECT_EQ(r["control"], Json::object());
  EXPECT_EQ(r["app"]["title"], "Editor");
  const auto lines = f.console.linesStartingWith("rr ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "rr cannot write a.png: not a regular file");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status("a.png")));

  fs::remove("a.png");
  f.desktop.pointAt(scene.edit);
  EXPECT_TRUE(poll()["control"].contains("capture"));
  EXPECT_TRUE(fs::is_regular_file("a.png"));
}

// Pixels that the backend grabbed while it searched: the work on them stands only for the
// element they are of, and only a capture writes a.png.
TEST_F(ElementCapture, EarlyPixelsStandOnlyForTheirElement) {
  namespace fs = std::filesystem;
  const TempFolder dir(TempFolder::asWorkingDirectory);
  const std::array<std::uint8_t, 4> red{200, 30, 30, 255}, green{30, 200, 30, 255};
  f.desktop.change(scene.button, [&](ElementSpec& s) { s.colour = red; });
  f.desktop.change(scene.edit, [&](ElementSpec& s) { s.colour = green; });
  auto colourOf = [](const Json& r) {
    const Image thumb = decodePng(base64Decode(r["control"]["capture"].get<std::string>()));
    const std::uint8_t* p = &thumb.rgba[(thumb.rgba.size() / 8) * 4];  // a pixel halfway down
    return std::array<std::uint8_t, 4>{p[0], p[1], p[2], 255};
  };

  // Of the element captured: taken as they are, not grabbed again.
  f.desktop.offerEarlyPixels(scene.button);
  f.desktop.pointAt(scene.button);
  Json r = poll();
  EXPECT_EQ(colourOf(r), red);
  EXPECT_EQ(f.desktop.count(DesktopOp::captureElementImage), 0u);
  EXPECT_EQ(readPngFile("a.png").width, 110);

  // Of another element (the backend expected the wrong one): the captured element's own.
  f.desktop.pointAt(scene.edit);
  r = poll();
  EXPECT_EQ(colourOf(r), green);
  EXPECT_EQ(f.desktop.count(DesktopOp::captureElementImage, "Field"), 1u);
  EXPECT_EQ(readPngFile("a.png").rgba[0], green[0]);

  // No capture (the element is unchanged): pixels offered early write nothing.
  f.desktop.offerEarlyPixels(scene.button);
  const std::string id = r["id"];
  EXPECT_EQ(poll()["id"], id);
  EXPECT_EQ(readPngFile("a.png").rgba[0], green[0]);
  EXPECT_TRUE(f.console.lines().empty());

  // A scratch file that cannot be written fails the thumbnail as it always did.
  f.desktop.pointAt(scene.button);
  poll();
  fs::remove("a.png");
  ASSERT_EQ(::mkfifo("a.png", 0600), 0);
  f.desktop.offerEarlyPixels(scene.edit);
  f.desktop.pointAt(scene.edit);
  r = poll();
  EXPECT_EQ(r["control"], Json::object());
  EXPECT_EQ(f.console.linesStartingWith("rr "), std::vector<std::string>{"rr cannot write a.png: not a regular file"});
  EXPECT_EQ(f.desktop.count(DesktopOp::captureElementImage, "Field"), 1u);  // the one before
  fs::remove("a.png");
}

// How each failing operation of a capture ends. The pointer rests on `at`; the failure
// hits `failing` (-1: every element).
struct FailureCase {
  const char* label;
  DesktopOp op;
  int at;       // 0 button, 1 pane, 2 window (top-level)
  int failing;  // the same, 3 root, -1 any
  // Null: the failure path. Else the check of the installed record.
  std::function<void(const Json&)> check;
  bool bareLine = false;  // a line of the error text alone
};

TEST_F(ElementCapture, EachFailureHasItsOutcome) {
  auto controlEmpty = [](const Json& r) { EXPECT_EQ(r["control"], Json::object()); };
  auto appEmpty = [](const Json& r) {
    EXPECT_EQ(r["app"], Json::object());
    EXPECT_EQ(r["control"]["name"], "OK");
  };
  const std::vector<FailureCase> cases = {
      {"same-element test", DesktopOp::isSameElement, 0, -1, nullptr},
      {"parent query", DesktopOp::parentElement, 0, 1, nullptr},
      {"root name", DesktopOp::name, 0, 3, nullptr},
      {"window class", DesktopOp::className, 0, 2, nullptr},
      {"control type", DesktopOp::controlTypeName, 0, 1, nullptr},
      {"search depth", DesktopOp::searchDepth, 0, 0, nullptr},
      {"executable", DesktopOp::getExecutable, 0, -1, nullptr},
      {"entry automation id", DesktopOp::automationId, 0, 1, nullptr},
      {"element automation id", DesktopOp::automationId, 0, 0, nullptr},
      {"image", DesktopOp::captureElementImage, 0, -1, controlEmpty},
      {"control handle", DesktopOp::elementHandle, 0, -1,
       [](const Json& r) {
         EXPECT_EQ(r["control"]["handle"], "");
         EXPECT_EQ(r["control"]["name"], "OK");
       }},
      {"top-level automation id", DesktopOp::automationId, 2, 2, controlEmpty},
      {"window rectangle, in its description only", DesktopOp::boundingRectangle, 0, 2,
       [](const Json& r) {
         EXPECT_EQ(r["app"]["win"], "Window, class EditorFrame, automation id , rectangle ?, name Editor, handle 4242");
         EXPECT_EQ(r["app"]["title"], "Editor");
       }},
      {"window handle", DesktopOp::nativeWindowHandle, 0, 2, appEmpty},
      {"entry handle", DesktopOp::nativeWindowHandle, 0, 1,
       [](const Json& r) {
         EXPECT_EQ(r["parent"][0]["handle"], "");
         EXPECT_EQ(r["parent"][1]["handle"], "0");
       }},
      {"entry rectangle", DesktopOp::boundingRectangle, 0, 1,
       [](const Json& r) {
         EXPECT_EQ(r["parent"][0]["rec"], "");
         EXPECT_EQ(r["control"]["rec"], "(200, 600, 310, 622)");
       },
       true},
      {"element rectangle", DesktopOp::boundingRectangle, 0, 0,
       [](const Json& r) {
         EXPECT_EQ(r["control"]["rec"], "");
         EXPECT_EQ(r["control"]["name"], "OK");
         EXPECT_EQ(r["parent"][1]["rec"], "");
       },
       true},
  };
  const NodeId nodes[] = {scene.button, scene.pane, scene.window, f.desktop.root()};
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    f.desktop.healAll();
    // The same-element test runs only when a capture of the element itself came before.
    std::string before = captureOf(c.op == DesktopOp::isSameElement ? nodes[c.at] : scene.edit);
    f.console.clear();
    if (c.failing < 0) {
      f.desktop.fail(c.op, "injected failure");
    } else {
      f.desktop.fail(c.op, nodes[c.failing], "injected failure");
    }
    f.desktop.pointAt(nodes[c.at]);
    Json r = poll();
    std::vector<std::string> lines = f.console.lines();
    if (!c.check) {
      EXPECT_EQ(r["id"], before);
      EXPECT_FALSE(f.state.connect_object);
      EXPECT_EQ(lines, std::vector<std::string>{"eeror injected failure"});
      continue;
    }
    EXPECT_NE(r["id"], before);
    EXPECT_TRUE(f.state.connect_object);
    EXPECT_EQ(r["status"], "ready");
    c.check(r);
    std::vector<std::string> expected;
    if (c.op == DesktopOp::captureElementImage) expected.push_back("rr injected failure");
    if (c.bareLine) expected.push_back("injected failure");
    EXPECT_EQ(lines, expected);
  }
}

}  // namespace
}  // namespace rec
