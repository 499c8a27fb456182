#include "recording/list_editing.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

// An undoable edit of one entry.
void replaceAt(RecorderState& state, std::size_t index, RecordPtr entry) {
  ListStep step;
  step.removedAt = {index};
  step.removed = {state.clicks[index]};
  step.insertedAt = {index};
  step.inserted = {std::move(entry)};
  step.chainFrom = {0};
  editList(state, std::move(step));
}

HttpReply historyReply(AppContext& app, bool done) {
  std::uint64_t revision;
  {
    StateGuard guard(app.state.lock);
    revision = listRevision(app.state);
  }
  return HttpReply::json(std::string("{\"done\": ") + (done ? "true" : "false") +
                         ", \"revision\": " + std::to_string(revision) + "}");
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
  // Undoable: the entries go into the edit's step, freed only when it leaves the history.
  ListTurn turn(app.state.list_turn);
  const std::size_t size = app.state.clicks.size();
  if (size > 0) {
    ListStep step;
    step.removedAt.resize(size);
    for (std::size_t i = 0; i < size; ++i) step.removedAt[i] = i;
    step.removed = app.state.clicks;
    editList(app.state, std::move(step));
  } else {
    // Nothing to take back, but the page that asked shows the list anew.
    StateGuard guard(app.state.lock);
    listChanged(app.state);
  }
  return HttpReply::json("[]");
}

HttpReply removeEvent(AppContext& app, const RouteRequest& request) {
  const std::optional<std::string> id = request.fieldOrAbsent("id");
  app.console.line(consoleText(id));

  ListTurn turn(app.state.list_turn);
  const auto& clicks = app.state.clicks;
  ListStep step;
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    if (!clicks[i] || !hasId(*clicks[i], id)) continue;
    step.removedAt.push_back(i);
    step.removed.push_back(clicks[i]);
  }
  if (!step.removed.empty()) editList(app.state, std::move(step));
  std::vector<RecordPtr> snapshot = clicks;  // the turn's holder reads without the lock
  turn.unlock();
  return listReply(std::move(snapshot));
}

HttpReply changeText(AppContext& app, const RouteRequest& request) {
  const std::optional<std::string> text = request.field("text");
  const std::optional<std::string> positionField = request.field("position");
  const std::optional<std::string> newText = request.field("newText");

  ListTurn turn(app.state.list_turn);
  const auto& clicks = app.state.clicks;
  const std::size_t index = resolveEntryPosition(positionField, clicks.size());
  const RecordedEntry& entry = entryAt(clicks, index);
  const auto current = entry.isObject() ? entry.member("text") : std::nullopt;
  if (!current) {
    throw std::runtime_error("entry " + std::to_string(index) + " has no text to compare");
  }
  const bool equal = text ? holdsString(current, *text) : *current == "null";
  if (equal) replaceAt(app.state, index, withText(entry, newText));
  return HttpReply::empty();
}

HttpReply itemName(AppContext& app, const RouteRequest& request) {
  const std::optional<std::string> name = request.field("name");
  const std::optional<std::string> positionField = request.field("position");

  ListTurn turn(app.state.list_turn);
  const auto& clicks = app.state.clicks;
  const std::size_t index = resolveEntryPosition(positionField, clicks.size());
  const RecordedEntry& entry = entryAt(clicks, index);
  if (!entry.isObject()) {
    throw std::runtime_error("entry " + std::to_string(index) + " is not a record");
  }
  replaceAt(app.state, index, withText(entry, name));
  return HttpReply::empty();
}

HttpReply setAvailable(AppContext& app, const RouteRequest& request) {
  const std::optional<std::string> id = request.fieldOrAbsent("id");
  const bool act = request.fieldOrAbsent("status") == std::optional<std::string>("true");

  ListTurn turn(app.state.list_turn);
  const auto& clicks = app.state.clicks;
  ListStep step;
  for (std::size_t i = 0; i < clicks.size() && id; ++i) {
    const RecordPtr& entry = clicks[i];
    if (!entry || !entry->isObject()) continue;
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
    step.removedAt.push_back(i);
    step.removed.push_back(entry);
    step.insertedAt.push_back(i);
    step.inserted.push_back(std::make_shared<const RecordedEntry>(entry->withMember("parent", parent)));
    step.chainFrom.push_back(static_cast<std::ptrdiff_t>(step.removed.size() - 1));
  }
  if (!step.removed.empty()) editList(app.state, std::move(step));
  std::vector<RecordPtr> snapshot = clicks;
  turn.unlock();
  return listReply(std::move(snapshot));
}

HttpReply moveEvent(AppContext& app, const RouteRequest& request) {
  const std::optional<std::string> positionField = request.field("position");
  const std::optional<std::string> toField = request.field("to");
  const bool group = request.field("group").value_or("0") == "1";

  ListTurn turn(app.state.list_turn);
  const auto& clicks = app.state.clicks;
  const std::size_t index = resolveEntryPosition(positionField, clicks.size());
  const std::size_t to = resolveEntryPosition(toField, clicks.size());
  const RecordedEntry& entry = entryAt(clicks, index);
  // The entries that move: this one, or every entry of its capture, in their order.
  std::vector<std::size_t> moving;
  std::optional<std::string> id;
  if (group && entry.isObject()) {
    if (const auto idText = entry.member("id"); idText && idText->size() >= 2 && idText->front() == '"')
      id = Json::parse(*idText).get<std::string>();
  }
  std::size_t rank = 0;
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    if (i == index || (id && clicks[i] && hasId(*clicks[i], id))) {
      if (i == index) rank = moving.size();
      moving.push_back(i);
    }
  }
  if (to < rank || to - rank + moving.size() > clicks.size())
    throw std::out_of_range("the entries cannot stand at " + std::to_string(to));
  const std::size_t first = to - rank;
  bool already = true;
  for (std::size_t k = 0; k < moving.size(); ++k) already = already && moving[k] == first + k;
  if (already) return HttpReply::empty();
  ListStep step;
  step.removedAt = moving;
  for (std::size_t k = 0; k < moving.size(); ++k) {
    step.removed.push_back(clicks[moving[k]]);
    step.insertedAt.push_back(first + k);
    step.inserted.push_back(clicks[moving[k]]);
    step.chainFrom.push_back(static_cast<std::ptrdiff_t>(k));
  }
  editList(app.state, std::move(step));
  return HttpReply::empty();
}

HttpReply undo(AppContext& app, const RouteRequest&) {
  bool done;
  {
    ListTurn turn(app.state.list_turn);
    done = undoEdit(app.state);
  }
  return historyReply(app, done);
}

HttpReply redo(AppContext& app, const RouteRequest&) {
  bool done;
  {
    ListTurn turn(app.state.list_turn);
    done = redoEdit(app.state);
  }
  return historyReply(app, done);
}

}  // namespace rec
