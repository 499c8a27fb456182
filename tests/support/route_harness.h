#pragma once
// The route table on a fresh recorder state, with a desktop that refuses every call, a
// prompt that always cancels and a console that keeps its lines. Requests go straight
// to RouteTable::dispatch; no socket is involved.
//
//   RouteHarness h;
//   h.append(entry("Click", WindowSpec{}, "OK"));
//   HttpReply r = h.call("/changeText", {{"position", "0"}, {"text", ""}, {"newText", std::nullopt}});
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/capture_record.h"
#include "tests/support/recorder_fixture.h"
#include "platform/desktop_automation.h"
#include "platform/text_prompt.h"
#include "state/app_context.h"
#include "base/console.h"
#include "state/recorder_state.h"
#include "service/route_table.h"
#include "app/routes.h"

namespace rec::test {

class CapturingConsole : public Console {
 public:
  void line(std::string_view text) override {
    std::lock_guard<std::mutex> guard(mutex_);
    lines_.emplace_back(text);
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class RefusingDesktop : public DesktopAutomation {
 public:
  AutomationElement elementUnderPointer() override { refuse(); }
  bool isSameElement(const AutomationElement&, const AutomationElement&) override { refuse(); }
  AutomationElement parentElement(const AutomationElement&) override { refuse(); }
  std::string name(const AutomationElement&) override { refuse(); }
  std::string className(const AutomationElement&) override { refuse(); }
  std::string automationId(const AutomationElement&) override { refuse(); }
  std::string controlTypeName(const AutomationElement&) override { refuse(); }
  std::int64_t searchDepth(const AutomationElement&) override { refuse(); }
  std::int64_t nativeWindowHandle(const AutomationElement&) override { refuse(); }
  std::string boundingRectangle(const AutomationElement&) override { refuse(); }
  std::string elementHandle(const AutomationElement&, std::int64_t) override { refuse(); }
  std::string elementDescription(const AutomationElement&) override { refuse(); }
  void captureElementImage(const AutomationElement&, const std::string&) override { refuse(); }
  bool focusElement(const AutomationElement&) override { refuse(); }
  void drawOutline(const AutomationElement&) override { refuse(); }
  bool elementExists(const AutomationElement&) override { refuse(); }
  std::string getExecutable(const AutomationElement&) override { refuse(); }

 private:
  [[noreturn]] static void refuse() { throw PlatformError("no desktop in this test"); }
};

class CancellingPrompt : public TextPrompt {
 public:
  std::optional<std::string> ask(const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

using Fields = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct RouteHarness {
  RecorderState state;
  RefusingDesktop desktop;
  CancellingPrompt prompt;
  CapturingConsole console;
  AppContext app{state, desktop, prompt, console, [](std::chrono::milliseconds) {}};
  RouteTable table;

  RouteHarness() { registerRoutes(table, app); }

  // A field given as nullopt is left out of the body: the route reads it as absent.
  HttpReply call(const std::string& path, const Fields& fields = {},
                 const std::string& method = "POST") {
    return table.dispatch(formRequest(path, fields, method));
  }

  // Appends an entry and a chain of its own, as a recorded press does.
  void append(Json entry) {
    StateGuard guard(state.lock);
    state.clicks.push_back(std::make_shared<const Record>(std::move(entry)));
    state.elements.push_back(std::make_shared<const std::vector<AutomationElement>>());
  }

  std::vector<RecordPtr> clicks() {
    StateGuard guard(state.lock);
    return state.clicks;
  }
  std::vector<ElementChain> elements() {
    StateGuard guard(state.lock);
    return state.elements;
  }
};

struct WindowSpec {
  std::int64_t handle = 100;
  std::string title = "Orders";
  std::string cls = "OrdersForm";
  std::string path = "C:\\Apps\\orders.exe";
};

// The element chain of a button `name` in window `w`, from the desktop root down.
inline Json selectorOf(const WindowSpec& w, const std::string& name) {
  return makeSelectorNode(
      "Desktop", "Root", "Pane", 1,
      makeSelectorNode(w.title, w.cls, "Window", 1, makeSelectorNode(name, "Button", "Button", 1, "")));
}

// A recorded entry: a capture of button `name` in window `w`, tagged with `action`.
inline Json entry(const std::string& action, const WindowSpec& w, const std::string& name,
                  const std::string& id = "11111111-2222-1333-8444-555555555555") {
  Json app = makeAppInfo("Window \"" + w.title + "\"", w.title, executableName(w.path), w.path,
                         w.cls, w.handle);
  Json control = makeControlInfo("", "Button", std::to_string(w.handle), name, "(0, 0, 10, 10)", "iVBOR");
  Json parent = Json::array({makeParentEntry("", "Button", "0", name, "(0, 0, 10, 10)", "Button")});
  Json record = makeCaptureRecord(std::move(control), std::move(app), std::move(parent),
                                  makePosition(5, 5), id, selectorOf(w, name));
  record["module"] = makeActionTag(action);
  return record;
}

}  // namespace rec::test
