#include "state/list_changes.h"

#include <charconv>
#include <stdexcept>
#include <utility>

#include "base/free_memory.h"
#include "state/list_journal.h"
#include "state/recorder_state.h"

namespace rec {
namespace {

// Records of the journal, by their first byte:
//   a TEXT          an entry appended by a press
//   t INDEX TEXT    the entry at INDEX replaced by a prompt's answer (not undoable)
//   e HEAD\n TEXTS  an undoable edit: HEAD is "RUNS (START COUNT)* INSERTED (AT FROM KIND
//                   LENGTH)*": the removed positions as runs, then per inserted entry its
//                   position, the removed entry it is (KIND 0) or whose chain it takes
//                   (KIND 1, its text of LENGTH bytes among TEXTS; FROM -1: no chain)
//   u, r            an undo, a redo

void keep(RecorderState& state, const std::vector<std::string_view>& payload, bool addsEntry) {
  if (state.journal) state.journal->keep(payload, addsEntry);
}

void appendNumber(std::string& out, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
  out.push_back(' ');
}

// The head of an `e` record and the texts that follow it.
std::vector<std::string_view> stepPayload(const ListStep& step, std::string& head) {
  head = "e";
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (const std::size_t at : step.removedAt) {
    if (!runs.empty() && runs.back().first + runs.back().second == at) {
      ++runs.back().second;
    } else {
      runs.emplace_back(at, 1);
    }
  }
  appendNumber(head, static_cast<std::int64_t>(runs.size()));
  for (const auto& [start, count] : runs) {
    appendNumber(head, static_cast<std::int64_t>(start));
    appendNumber(head, static_cast<std::int64_t>(count));
  }
  appendNumber(head, static_cast<std::int64_t>(step.inserted.size()));
  std::vector<std::string_view> pieces{std::string_view()};
  for (std::size_t k = 0; k < step.inserted.size(); ++k) {
    const std::ptrdiff_t from = step.chainFrom[k];
    const bool same = from >= 0 && step.removed[static_cast<std::size_t>(from)] == step.inserted[k];
    appendNumber(head, static_cast<std::int64_t>(step.insertedAt[k]));
    appendNumber(head, from);
    appendNumber(head, same ? 0 : 1);
    appendNumber(head, same ? 0 : static_cast<std::int64_t>(step.inserted[k]->text().size()));
    if (!same) pieces.emplace_back(step.inserted[k]->text());
  }
  head.push_back('\n');
  pieces[0] = head;
  return pieces;
}

// Reads the numbers of a record's head.
class Numbers {
 public:
  explicit Numbers(std::string_view text) : text_(text) {}
  std::int64_t next() {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
    if (error != std::errc() || end == text_.data() + text_.size() || *end != ' ')
      throw std::invalid_argument("a journal record's numbers do not read");
    text_.remove_prefix(static_cast<std::size_t>(end - text_.data()) + 1);
    return value;
  }
  std::size_t count(std::size_t limit) {
    const std::int64_t value = next();
    if (value < 0 || static_cast<std::uint64_t>(value) > limit)
      throw std::invalid_argument("a journal record's count is out of range");
    return static_cast<std::size_t>(value);
  }
  std::string_view rest() const { return text_; }

 private:
  std::string_view text_;
};

// Whether a step can be made on a list of `size` entries.
bool fits(const ListStep& step, std::size_t size) {
  if (step.removed.size() != step.removedAt.size() || step.inserted.size() != step.insertedAt.size() ||
      step.chainFrom.size() != step.inserted.size())
    return false;
  if (!step.insertedChains.empty() && step.insertedChains.size() != step.inserted.size()) return false;
  for (std::size_t i = 0; i < step.removedAt.size(); ++i) {
    if (step.removedAt[i] >= size || (i > 0 && step.removedAt[i] <= step.removedAt[i - 1])) return false;
  }
  const std::size_t after = size - step.removedAt.size() + step.insertedAt.size();
  for (std::size_t i = 0; i < step.insertedAt.size(); ++i) {
    if (!step.inserted[i] || step.insertedAt[i] >= after || (i > 0 && step.insertedAt[i] <= step.insertedAt[i - 1]))
      return false;
    if (step.chainFrom[i] < -1 || step.chainFrom[i] >= static_cast<std::ptrdiff_t>(step.removed.size())) return false;
  }
  return true;
}

// The list with the step's entries taken out and put in, built beside the old one.
template <typename T, typename Inserted>
std::vector<T> spliced(const std::vector<T>& list, const ListStep& step, Inserted inserted) {
  std::vector<T> out;
  out.reserve(list.size() - step.removedAt.size() + step.insertedAt.size() + list.size() / 8 + 16);
  std::size_t from = 0, removed = 0, put = 0;
  const std::size_t size = list.size() - step.removedAt.size() + step.insertedAt.size();
  while (out.size() < size) {
    if (put < step.insertedAt.size() && step.insertedAt[put] == out.size()) {
      out.push_back(inserted(put++));
      continue;
    }
    while (removed < step.removedAt.size() && step.removedAt[removed] == from) {
      ++from;
      ++removed;
    }
    out.push_back(list[from++]);
  }
  return out;
}

// Makes the step on the list: the new list is built outside the lock and put in place in
// one short holding (a replacement in place, a clear by a swap).
void makeStep(RecorderState& state, ListStep& step) {
  auto& clicks = state.clicks;
  auto& elements = state.elements;
  if (!fits(step, clicks.size())) throw std::out_of_range("the edit does not fit the list");
  step.removedChains.clear();
  step.removedChains.reserve(step.removedAt.size());
  for (const std::size_t at : step.removedAt) step.removedChains.push_back(at < elements.size() ? elements[at] : nullptr);
  auto chainOf = [&](std::size_t k) -> ElementChain {
    if (step.chainFrom[k] >= 0) return step.removedChains[static_cast<std::size_t>(step.chainFrom[k])];
    return step.insertedChains.empty() ? nullptr : step.insertedChains[k];
  };
  if (step.removedAt == step.insertedAt) {
    std::vector<ElementChain> chains;
    for (std::size_t k = 0; k < step.inserted.size(); ++k) chains.push_back(chainOf(k));
    StateGuard guard(state.lock);
    listChanged(state);
    for (std::size_t k = 0; k < step.inserted.size(); ++k) {
      clicks[step.insertedAt[k]] = step.inserted[k];
      elements[step.insertedAt[k]] = chains[k];
    }
    return;
  }
  if (step.inserted.empty() && step.removedAt.size() == clicks.size()) {
    std::vector<RecordPtr> oldClicks;
    std::vector<ElementChain> oldElements;
    StateGuard guard(state.lock);
    listChanged(state);
    oldClicks.swap(clicks);
    oldElements.swap(elements);
    return;  // the step holds the entries; the lists' room goes with them
  }
  std::vector<RecordPtr> newClicks = spliced(clicks, step, [&](std::size_t k) { return step.inserted[k]; });
  std::vector<ElementChain> newElements = spliced(elements, step, chainOf);
  {
    StateGuard guard(state.lock);
    listChanged(state);
    clicks.swap(newClicks);
    elements.swap(newElements);
  }
}

// The step that takes back what `step` did.
ListStep inverseOf(const ListStep& step) {
  ListStep back;
  back.removedAt = step.insertedAt;
  back.removed = step.inserted;
  back.insertedAt = step.removedAt;
  back.inserted = step.removed;
  back.chainFrom.assign(step.removed.size(), -1);
  for (std::size_t k = 0; k < step.chainFrom.size(); ++k) {
    if (step.chainFrom[k] >= 0) back.chainFrom[static_cast<std::size_t>(step.chainFrom[k])] = static_cast<std::ptrdiff_t>(k);
  }
  back.insertedChains = step.removedChains;
  back.insertedChains.resize(step.removed.size());
  return back;
}

// Whether the entries a step would take out are those at its positions now (a prompt's
// answer may have replaced one: its serial stays).
bool stillThere(const std::vector<RecordPtr>& clicks, const std::vector<std::size_t>& at,
                const std::vector<RecordPtr>& entries) {
  for (std::size_t i = 0; i < at.size(); ++i) {
    if (at[i] >= clicks.size() || !clicks[at[i]] || clicks[at[i]]->serial() != entries[i]->serial()) return false;
  }
  return true;
}

void pushUndo(RecorderState& state, ListStep step) {
  state.history.undo.push_back(std::move(step));
  if (state.history.undo.size() <= kUndoDepth) return;
  ListStep oldest = std::move(state.history.undo.front());
  state.history.undo.pop_front();
  // A cleared recording is freed here, once its undo is gone: its pages go back to the
  // system, or a long recording would stay resident after it was cleared.
  const bool many = oldest.removed.size() >= 256;
  oldest = {};
  if (many) returnFreeMemory();
}

// A member's text ends where the nesting it opened closes, at a comma or brace.
std::size_t valueEnd(std::string_view text, std::size_t at) {
  int depth = 0;
  bool inString = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (inString) {
      if (c == '\\') {
        ++at;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return at;
      --depth;
    } else if (c == ',' && depth == 0) {
      return at;
    }
  }
  throw std::invalid_argument("an entry's text ends inside a value");
}

std::size_t skipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  return at;
}

}  // namespace

std::uint64_t listRevision(const RecorderState& state) { return state.list_revision; }

const ElementChain& restoredChain() {
  static const ElementChain chain = std::make_shared<const std::vector<AutomationElement>>();
  return chain;
}

RecordPtr entryFromText(std::string_view text, std::uint64_t serial) {
  if (!Json::accept(text)) throw std::invalid_argument("an entry's text is no JSON");
  std::size_t at = skipBlanks(text, 0);
  if (at >= text.size() || text[at] != '{') throw std::invalid_argument("an entry's text is no JSON object");
  std::vector<RecordedEntry::Member> members;
  at = skipBlanks(text, at + 1);
  if (text[at] != '}') {
    for (;;) {
      RecordedEntry::Member m;
      at = skipBlanks(text, at);
      if (text[at] != '"') throw std::invalid_argument("an entry's member without its key");
      m.keyAt = static_cast<std::uint32_t>(at + 1);
      std::size_t close = at + 1;
      while (text[close] != '"') close += text[close] == '\\' ? 2 : 1;
      m.keyLength = static_cast<std::uint32_t>(close - m.keyAt);
      at = skipBlanks(text, skipBlanks(text, close + 1) + 1);  // past the colon
      const std::size_t end = valueEnd(text, at);
      std::size_t last = end;
      while (last > at && (text[last - 1] == ' ' || text[last - 1] == '\n' || text[last - 1] == '\t' || text[last - 1] == '\r')) --last;
      m.valueAt = static_cast<std::uint32_t>(at);
      m.valueLength = static_cast<std::uint32_t>(last - at);
      members.push_back(m);
      if (text[end] == '}') break;
      at = end + 1;
    }
  }
  return std::make_shared<const RecordedEntry>(std::string(text), std::move(members), serial);
}

void appendEntry(RecorderState& state, RecordPtr entry, ElementChain chain) {
  keep(state, {"a", entry->text()}, true);
  {
    StateGuard guard(state.lock);
    listAppended(state);
    state.clicks.push_back(std::move(entry));
    state.elements.push_back(std::move(chain));
  }
  state.history.redo.clear();
}

void replaceEntry(RecorderState& state, std::size_t index, RecordPtr entry) {
  if (index >= state.clicks.size()) throw std::out_of_range("no entry " + std::to_string(index));
  std::string head = "t";
  appendNumber(head, static_cast<std::int64_t>(index));
  keep(state, {head, entry->text()}, false);
  RecordPtr old;
  {
    StateGuard guard(state.lock);
    listChanged(state);
    old = std::move(state.clicks[index]);
    state.clicks[index] = entry;
  }
  // The steps that hold the entry as it was hold it with the answer from now on.
  auto patch = [&](ListStep& step) {
    for (auto& e : step.removed) if (e == old) e = entry;
    for (auto& e : step.inserted) if (e == old) e = entry;
  };
  for (auto& step : state.history.undo) patch(step);
  for (auto& step : state.history.redo) patch(step);
}

void editList(RecorderState& state, ListStep step) {
  if (!fits(step, state.clicks.size())) throw std::out_of_range("the edit does not fit the list");
  std::string head;
  keep(state, stepPayload(step, head), false);
  makeStep(state, step);
  pushUndo(state, std::move(step));
  state.history.redo.clear();
}

bool undoEdit(RecorderState& state) {
  if (state.history.undo.empty()) return false;
  ListStep& step = state.history.undo.back();
  ListStep back = inverseOf(step);
  if (!fits(back, state.clicks.size()) || !stillThere(state.clicks, back.removedAt, back.removed)) return false;
  keep(state, {"u"}, false);
  makeStep(state, back);
  state.history.redo.push_back(std::move(step));
  state.history.undo.pop_back();
  return true;
}

bool redoEdit(RecorderState& state) {
  if (state.history.redo.empty()) return false;
  ListStep& step = state.history.redo.back();
  if (!fits(step, state.clicks.size()) || !stillThere(state.clicks, step.removedAt, step.removed)) return false;
  keep(state, {"r"}, false);
  makeStep(state, step);
  pushUndo(state, std::move(step));
  state.history.redo.pop_back();
  return true;
}

void replayRecord(RecorderState& state, std::string_view payload) {
  if (payload.empty()) throw std::invalid_argument("an empty journal record");
  const char kind = payload.front();
  payload.remove_prefix(1);
  const std::size_t size = state.clicks.size();
  switch (kind) {
    case 'a':
      appendEntry(state, entryFromText(payload, state.next_serial++), restoredChain());
      return;
    case 't': {
      Numbers numbers(payload);
      const std::size_t index = numbers.count(size);
      if (index >= size) throw std::out_of_range("a replaced entry outside the list");
      replaceEntry(state, index, entryFromText(numbers.rest(), state.clicks[index]->serial()));
      return;
    }
    case 'e': {
      const auto newline = payload.find('\n');
      if (newline == std::string_view::npos) throw std::invalid_argument("an edit record without its head");
      Numbers numbers(payload.substr(0, newline));
      std::string_view texts = payload.substr(newline + 1);
      ListStep step;
      const std::size_t runs = numbers.count(size);
      for (std::size_t r = 0; r < runs; ++r) {
        const std::size_t start = numbers.count(size);
        const std::size_t count = numbers.count(size - start);
        for (std::size_t i = start; i < start + count; ++i) {
          step.removedAt.push_back(i);
          step.removed.push_back(state.clicks[i]);
        }
      }
      const std::size_t inserted = numbers.count(size + payload.size());
      for (std::size_t k = 0; k < inserted; ++k) {
        step.insertedAt.push_back(numbers.count(size + inserted));
        const std::int64_t from = numbers.next();
        if (from < -1 || from >= static_cast<std::int64_t>(step.removed.size()))
          throw std::out_of_range("an edit record names no removed entry");
        const std::int64_t same = numbers.next();
        const std::size_t length = numbers.count(texts.size());
        step.chainFrom.push_back(static_cast<std::ptrdiff_t>(from));
        if (same == 0) {
          if (from < 0) throw std::invalid_argument("an edit record moves no entry");
          step.inserted.push_back(step.removed[static_cast<std::size_t>(from)]);
        } else {
          const std::uint64_t serial =
              from >= 0 ? step.removed[static_cast<std::size_t>(from)]->serial() : state.next_serial++;
          step.inserted.push_back(entryFromText(texts.substr(0, length), serial));
          texts.remove_prefix(length);
        }
      }
      if (!numbers.rest().empty() || !texts.empty()) throw std::invalid_argument("an edit record with bytes to spare");
      step.insertedChains.assign(step.inserted.size(), restoredChain());
      editList(state, std::move(step));
      return;
    }
    case 'u':
      if (!payload.empty() || !undoEdit(state)) throw std::invalid_argument("an undo that does not fit");
      return;
    case 'r':
      if (!payload.empty() || !redoEdit(state)) throw std::invalid_argument("a redo that does not fit");
      return;
    default:
      throw std::invalid_argument("a journal record of an unknown kind");
  }
}

ListSnapshot snapshotList(const RecorderState& state) { return {state.clicks, state.history}; }

void writeSnapshotRecords(const ListSnapshot& snapshot,
                          const std::function<void(const std::vector<std::string_view>&, bool)>& record) {
  // The list before the edits that can still be undone; the edits then make it again,
  // those that were undone are made and undone once more, so that both chains come back.
  const auto& undo = snapshot.history.undo;
  const auto& redo = snapshot.history.redo;
  std::vector<RecordPtr> base = snapshot.clicks;
  bool whole = true;
  for (auto it = undo.rbegin(); it != undo.rend() && whole; ++it) {
    const ListStep back = inverseOf(*it);
    whole = fits(back, base.size());
    if (whole) base = spliced(base, back, [&](std::size_t k) { return back.inserted[k]; });
  }
  if (!whole) base = snapshot.clicks;  // cannot happen; the list itself matters most
  for (const auto& entry : base) record({"a", entry->text()}, true);
  if (!whole) return;
  std::string head;
  for (const auto& step : undo) record(stepPayload(step, head), false);
  for (auto it = redo.rbegin(); it != redo.rend(); ++it) record(stepPayload(*it, head), false);
  for (std::size_t i = 0; i < redo.size(); ++i) record({"u"}, false);
}

}  // namespace rec
