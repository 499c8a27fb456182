#include "recording/list_editing.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/free_memory.h"
#include "base/utf8.h"
#include "recording/entry_position.h"
#include "recording/record_list_text.h"

namespace rec {
namespace {

// Entries never change in place, so pointers copied under the lock still show the list
// at that instant when the text is written after the lock is released.
HttpReply listReply(std::vector<RecordPtr> snapshot) {
  auto entries = std::make_shared<const std::vector<RecordPtr>>(std::move(snapshot));
  return HttpReply::jsonPieces(recordListPieces(*entries), entries);
}

// From here on the pieces of a list take longer than a slice: they are laid out on the
// service's worker.
constexpr std::size_t kListOnWorker = 20000;

// Whether a string member's text holds `value`: its JSON text is compared first, and a
// text that matches is parsed to make sure (an invalid byte and U+FFFD write alike).
bool holdsString(std::optional<std::string_view> member, const std::string& value) {
  if (!member || member->size() < 2 || member->front() != '"') return false;
  std::string expected;
  expected.reserve(value.size() + 2);
  expected.push_back('"');
  appendJsonStringContent(expected, value);
  expected.push_back('"');
  if (*member != expected) return false;
  return Json::parse(*member).get_ref<const std::string&>() == value;
}

bool hasId(const RecordedEntry& entry, const std::optional<std::string>& id) {
  return id && entry.isObject() && holdsString(entry.member("id"), *id);
}

bool hasId(const Json& level, const std::optional<std::string>& id) {
  if (!id || !level.is_object()) return false;
  const auto it = level.find("id");
  return it != level.end() && it->is_string() && it->get_ref<const std::string&>() == *id;
}

// One console line, whatever the page sent: line breaks would split it.
std::string consoleText(const std::optional<std::string>& id) {
  if (!id) return "(no id)";
  std::string text = *id;
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

// A copy of the entry with `text` set to `value`, null when absent. The text is kept as
// the UTF-8 that replies show, so the page can send back what it shows.
RecordPtr withText(const RecordedEntry& entry, const std::optional<std::string>& value) {
  return std::make_shared<const RecordedEntry>(entry.withMember("text", value ? Json(sanitizeUtf8(*value)) : Json()));
}

// The entry at a resolved position; the list never holds an empty pointer, but a
// failure here must stay a 500, not a crash.
const RecordedEntry& entryAt(const std::vector<RecordPtr>& clicks, std::size_t index) {
  if (!clicks[index]) throw std::runtime_error("entry " + std::to_string(index) + " is missing");
  return *clicks[index];
}

}  // namespace

HttpReply get_clicks(AppContext& app, const RouteRequest&) {
  // Copying a thousand shared pointers takes a few microseconds when their counts are in
  // cache, and a hundred when the last reply's megabytes have pushed them out. So the
  // counts are fetched into cache first, outside the lock, from addresses read under it:
  // an entry may be gone by then, and a prefetch of its address is harmless.
  std::vector<const char*> counts;
  {
    StateGuard guard(app.state.lock);
    counts.reserve(app.state.clicks.size());
    for (const auto& entry : app.state.clicks) counts.push_back(reinterpret_cast<const char*>(entry.get()));
  }
  for (const char* at : counts) __builtin_prefetch(at - 8, 1);  // make_shared keeps the counts just before
  std::vector<RecordPtr> snapshot;
  snapshot.reserve(counts.size() + 16);
  {
    StateGuard guard(app.state.lock);
    snapshot = app.state.clicks;
  }
  if (snapshot.size() < kListOnWorker) return listReply(std::move(snapshot));
  return HttpReply::onWorker([snapshot = std::move(snapshot)]() mutable { return listReply(std::move(snapshot)); });
}

HttpReply trash(AppContext& app, const RouteRequest&) {
  std::vector<RecordPtr> clicks;
  std::vector<ElementChain> elements;
  {
    StateGuard guard(app.state.lock);
    clicks.swap(app.state.clicks);
    elements.swap(app.state.elements);
    listChanged(app.state);
  }
  // The entries are freed after the lock, and their memory handed back to the system:
  // a long recording would otherwise stay resident after it is gone.
  clicks = {};
  elements = {};
  returnFreeMemory();
  return HttpReply::json("[]");
}

HttpReply removeEvent(AppContext& app, const RouteRequest& request) {
  const std::optional<std::string> id = request.fieldOrAbsent("id");
  app.console.line(consoleText(id));

  std::vector<RecordPtr> snapshot;
  {
    StateGuard guard(app.state.lock);
    auto& clicks = app.state.clicks;
    auto& elements = app.state.elements;
    std::vector<RecordPtr> keptClicks;
    std::vector<ElementChain> keptElements;
    keptClicks.reserve(clicks.size());
    keptElements.reserve(clicks.size());
    for (std::size_t i = 0; i < clicks.size(); ++i) {
      if (clicks[i] && hasId(*clicks[i], id)) continue;
      keptClicks.push_back(std::move(clicks[i]));
      keptElements.push_back(i < elements.size() ? std::move(elements[i]) : nullptr);
    }
    if (keptClicks.size() != clicks.size()) listChanged(app.state);
    clicks = std::move(keptClicks);
    elements = std::move(keptElements);
    snapshot = clicks;
  }
  return listReply(std::move(snapshot));
}

HttpReply changeText(AppContext& app, const RouteRequest& request) {
  const std::optional<std::string> text = request.field("text");
  const std::optional<std::string> positionField = request.field("position");
  const std::optional<std::string> newText = request.field("newText");

  StateGuard guard(app.state.lock);
  auto& clicks = app.state.clicks;
  const std::size_t index = resolveEntryPosition(positionField, clicks.size());
  const RecordedEntry& entry = entryAt(clicks, index);
  const auto current = entry.isObject() ? entry.member("text") : std::nullopt;
  if (!current) {
    throw std::runtime_error("entry " + std::to_string(index) + " has no text to compare");
  }
  const bool equal = text ? holdsString(current, *text) : *current == "null";
  if (equal) {
    clicks[index] = withText(entry, newText);
    listChanged(app.state);
  }
  return HttpReply::empty();
}

HttpReply itemName(AppContext& app, const RouteRequest& request) {
  const std::optional<std::string> name = request.field("name");
  const std::optional<std::string> positionField = request.field("position");

  StateGuard guard(app.state.lock);
  auto& clicks = app.state.clicks;
  const std::size_t index = resolveEntryPosition(positionField, clicks.size());
  const RecordedEntry& entry = entryAt(clicks, index);
  if (!entry.isObject()) {
    throw std::runtime_error("entry " + std::to_string(index) + " is not a record");
  }
  clicks[index] = withText(entry, name);
  listChanged(app.state);
  return HttpReply::empty();
}

HttpReply setAvailable(AppContext& app, const RouteRequest& request) {
  const std::optional<std::string> id = request.fieldOrAbsent("id");
  const bool act = request.fieldOrAbsent("status") == std::optional<std::string>("true");

  std::vector<RecordPtr> snapshot;
  {
    StateGuard guard(app.state.lock);
    for (auto& entry : app.state.clicks) {
      if (!id || !entry || !entry->isObject()) continue;
      // Captured levels carry no id: only a parent list whose text holds the key is read.
      const auto parentText = entry->member("parent");
      if (!parentText || parentText->find("\"id\": ") == std::string_view::npos) continue;
      Json parent = Json::parse(*parentText);
      if (!parent.is_array()) continue;
      bool changed = false;
      for (Json& level : parent) {
        if (!hasId(level, id)) continue;
        level["act"] = act;
        changed = true;
      }
      if (!changed) continue;
      entry = std::make_shared<const RecordedEntry>(entry->withMember("parent", parent));
      listChanged(app.state);
    }
    snapshot = app.state.clicks;
  }
  return listReply(std::move(snapshot));
}

}  // namespace rec
