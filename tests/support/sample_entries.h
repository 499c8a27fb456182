#pragma once
// Recorded entries built directly, as a capture would have made them, for tests of what
// is done with a list (editing, generation) without a desktop.
//
//   entry("Click", WindowSpec{}, "OK")               // button OK in window "Orders"
//   entry("SetValue", WindowSpec{.handle = 200, .title = "Invoice"}, "Total")
#include <cstdint>
#include <string>

#include "base/json_text.h"
#include "capture/capture_record.h"

namespace rec {

// The window an entry's element lies in.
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

}  // namespace rec
