#include "recording/selector_text.h"

#include <optional>
#include <string>

#include "base/json_text.h"
#include "recording/entry_position.h"

namespace rec {

HttpReply getSelector(AppContext& app, const RouteRequest& request) {
  const std::optional<std::string> position = request.field("position");
  RecordPtr entry;
  Json id, element;
  {
    StateGuard guard(app.state.lock);
    if (position) {
      entry = app.state.clicks[resolveEntryPosition(position, app.state.clicks.size())];
    } else {
      const Json& current = app.state.status_.value();
      if (current.contains("id")) id = current["id"];
      if (current.contains("element")) element = current["element"];
    }
  }
  std::string selector;
  if (entry) {
    id = (*entry)["id"];
    // The entry's own text of the member, as generation reads it.
    if (const auto text = entry->isObject() ? entry->member("element") : std::nullopt) selector = std::string(*text);
  } else if (!element.is_null()) {
    selector = jsonText(element);
  }
  Json reply = Json::object();
  reply["id"] = id;
  reply["selector"] = selector;
  return HttpReply::json(jsonText(reply));
}

}  // namespace rec
