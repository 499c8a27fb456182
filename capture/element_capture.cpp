#include "capture/element_capture.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "capture/capture_record.h"
#include "capture/element_description.h"
#include "image/thumbnail.h"
#include "base/uuid.h"
#include "base/json_text.h"

namespace rec {
namespace {

constexpr const char* kScratchImage = "a.png";
// A backend whose parent query loops would otherwise walk for ever.
constexpr std::size_t kMaxChainLength = 512;

std::string errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// A read whose failure the capture takes up with a fallback value.
template <typename Read>
std::string textOr(Read read, std::string fallback = {}) {
  try {
    return read();
  } catch (...) {
    return fallback;
  }
}

// A capture up to its install, all without the lock. Throws for every failure that
// takes the failure path.
struct Capture {
  Record record;
  ElementChain chain;
};

Capture buildCapture(AppContext& app, const AutomationElement& e) {
  DesktopAutomation& desktop = app.desktop;

  // With the pointer on the desktop root every poll is a forced capture that fails;
  // asking for the parent first keeps that from grabbing a full-screen image each time.
  AutomationElement parent = desktop.parentElement(e);
  if (!parent) throw PlatformError("the element has no top-level window");

  // Thumbnail.
  std::string thumbnail;
  bool haveThumbnail = false;
  try {
    desktop.captureElementImage(e, kScratchImage);
    thumbnail = makeThumbnail(kScratchImage);
    haveThumbnail = true;
  } catch (...) {
    app.console.line("rr " + errorText(std::current_exception()));
  }

  // Chain walk: the selector nests from the root down, so each pass wraps the last.
  auto chain = std::make_shared<std::vector<AutomationElement>>();
  Json selector = "";
  for (AutomationElement p = e; p;) {
    if (chain->size() == kMaxChainLength)
      throw PlatformError("the element's ancestors do not end at the desktop");
    chain->push_back(p);
    std::string name = desktop.name(p);
    std::string cls = desktop.className(p);
    std::string type = desktop.controlTypeName(p);
    std::int64_t depth = desktop.searchDepth(p);
    selector = makeSelectorNode(name, cls, type, depth, std::move(selector));
    p = std::exchange(parent, nullptr);
    if (p) parent = desktop.parentElement(p);
  }
  if (chain->size() < 2) throw PlatformError("the element has no top-level window");
  const AutomationElement& top = (*chain)[chain->size() - 2];

  // Executable.
  std::string path = desktop.getExecutable(top);

  // ControlInfo.
  std::string handle = textOr([&] { return desktop.elementHandle(e, 0); });
  std::string rect = textOr([&] { return desktop.boundingRectangle(e); });
  Json control = Json::object();
  try {
    std::string ctrlid = desktop.automationId(e);
    std::string cls = desktop.className(e);
    std::string name = desktop.name(e);
    if (haveThumbnail) control = makeControlInfo(ctrlid, cls, handle, name, rect, thumbnail);
  } catch (...) {
    control = Json::object();
  }

  // AppInfo.
  Json appInfo = Json::object();
  try {
    std::string win = elementDescription(desktop, top);
    std::string title = desktop.name(top);
    std::string cls = desktop.className(top);
    std::int64_t windowHandle = desktop.nativeWindowHandle(top);
    appInfo = makeAppInfo(win, title, executableName(path), path, cls, windowHandle);
  } catch (...) {
    appInfo = Json::object();
  }

  // ParentEntries: every chain entry below the top-level element, outermost first.
  Json parents = Json::array();
  for (std::size_t i = 0; i + 2 < chain->size(); ++i) {
    const AutomationElement& p = (*chain)[i];
    std::string entryHandle = textOr([&] { return std::to_string(desktop.nativeWindowHandle(p)); });
    std::string entryRect;
    try {
      entryRect = desktop.boundingRectangle(p);
    } catch (...) {
      app.console.line(errorText(std::current_exception()));
    }
    std::string ctrlid = desktop.automationId(p);
    std::string cls = desktop.className(p);
    std::string title = desktop.name(p);
    std::string type = desktop.controlTypeName(p);
    parents.push_back(makeParentEntry(ctrlid, cls, entryHandle, title, entryRect, type));
  }
  std::reverse(parents.begin(), parents.end());

  Record record = makeCaptureRecord(std::move(control), std::move(appInfo), std::move(parents),
                                    Json::object(), getNewId(), std::move(selector));
  return {std::move(record), std::move(chain)};
}

}  // namespace

void getElementData(AppContext& app) {
  RecorderState& state = app.state;
  DesktopAutomation& desktop = app.desktop;

  // The pointer query's failure is the caller's.
  AutomationElement e;
  try {
    e = desktop.elementUnderPointer();
  } catch (const DesktopConnectionLost& lost) {
    if (!state.connection_was_lost) app.console.line(lost.what());  // once, when it happens
    state.connection_was_lost = true;
    StateGuard guard(state.lock);
    state.desktop_lost = true;
    throw;
  }
  if (state.connection_was_lost) {
    state.connection_was_lost = false;
    StateGuard guard(state.lock);
    state.desktop_lost = false;
  }

  try {
    bool forced = false;
    if (!state.connect_object) {
      state.connect_object = e;
      forced = true;
    }
    if (!forced && e && desktop.isSameElement(e, state.connect_object)) return;
    state.connect_object = e;
    // No element to ask the desktop about: nothing to capture.
    if (!e) throw PlatformError("no element under the pointer");

    Capture capture = buildCapture(app, e);
    // Its text is written here, once, outside the lock; the old record is freed after it.
    CurrentRecord current(std::move(capture.record));
    Json position;

    StateGuard guard(state.lock);
    position = state.mouse_pos;
    current.swapPosition(position);
    state.element_control = std::move(capture.chain);
    state.status_.swap(current);
  } catch (...) {
    state.connect_object = nullptr;
    try {
      app.console.line("eeror " + errorText(std::current_exception()));
    } catch (...) {
    }
  }
}

HttpReply get_app_by_mouse(AppContext& app, const RouteRequest&) {
  getElementData(app);
  std::string text;
  {
    StateGuard guard(app.state.lock);
    text = app.state.status_.text();
  }
  return HttpReply::json(std::move(text));
}

}  // namespace rec
