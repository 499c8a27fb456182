#pragma once
// Every change of the recorded list goes through here, in one order for the list and for
// its journal: a change is kept in the journal first and shown after, and the list's turn
// (RecorderState::list_turn) orders the changes. The turn is taken before the state's
// lock and never while holding it; the journal is written while holding the turn alone,
// so no file is written under the lock. Whoever holds the turn is the only one who
// changes `clicks` and `elements`, so it reads them without the lock and takes the lock
// only to put the changed list in place.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop_automation.h"
#include "state/recorded_entry.h"

namespace rec {

struct RecorderState;

// One undoable edit: the entries taken out at their positions in the list before it, and
// the entries put in at their positions in the list after it. A replaced entry is taken
// out and put in at one position; a moved one is the same entry taken out and put in.
struct ListStep {
  std::vector<std::size_t> removedAt;  // ascending
  std::vector<RecordPtr> removed;
  std::vector<std::size_t> insertedAt;  // ascending
  std::vector<RecordPtr> inserted;
  // Per inserted entry: the removed entry whose chain it takes, or -1 for the chain of
  // `insertedChains` (none when that is empty).
  std::vector<std::ptrdiff_t> chainFrom;
  std::vector<ElementChain> insertedChains;
  // The chains of the removed entries, taken when the step is made (for its undo).
  std::vector<ElementChain> removedChains;
};

// Edits that can be undone, the newest last, and those undone that can be redone, the
// next last. Guarded by the list's turn.
struct ListHistory {
  std::deque<ListStep> undo;
  std::vector<ListStep> redo;
};
inline constexpr std::size_t kUndoDepth = 500;

// The chain of an entry brought back from the journal: its element is not known, so the
// element checks answer for it as for an element that is gone.
const ElementChain& restoredChain();

// The entry whose JSON text this is, the text kept byte for byte. Throws
// std::invalid_argument when the text is no JSON object.
RecordPtr entryFromText(std::string_view text, std::uint64_t serial);

// Each with the list's turn held. They throw before changing anything when the change
// does not fit the list.
// Changes with every change of the list; read under the state's lock.
std::uint64_t listRevision(const RecorderState& state);

// A press: the entry goes last; the redo chain ends.
void appendEntry(RecorderState& state, RecordPtr entry, ElementChain chain);
// A prompt's answer: the entry at `index` is replaced; no step of its own.
void replaceEntry(RecorderState& state, std::size_t index, RecordPtr entry);
// An undoable edit; the redo chain ends.
void editList(RecorderState& state, ListStep step);
// false when there is nothing to undo (or redo), or the step no longer fits the list.
bool undoEdit(RecorderState& state);
bool redoEdit(RecorderState& state);

// A record of the journal, made again (the journal unset meanwhile, at start). Throws
// when it cannot be read or does not fit the list.
void replayRecord(RecorderState& state, std::string_view payload);

// What a compaction writes: a list and its history as records that make them again.
struct ListSnapshot {
  std::vector<RecordPtr> clicks;
  ListHistory history;
};
ListSnapshot snapshotList(const RecorderState& state);  // with the turn held
// Calls `record` with the pieces of each record's payload, in order: the first lasts only
// for the call, the others are texts of the snapshot's entries.
void writeSnapshotRecords(const ListSnapshot& snapshot,
                          const std::function<void(const std::vector<std::string_view>&, bool addsEntry)>& record);

// The list's turn, taken for one change.
using ListTurn = std::unique_lock<std::mutex>;

}  // namespace rec
