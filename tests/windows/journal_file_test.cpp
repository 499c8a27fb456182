// The journal's file on Windows: appended in pieces, reopened where it ended, replaced
// by a rewrite while it is open; and the recorded list brought back through it.
#include <gtest/gtest.h>

#include "base/file_bytes.h"
#include "base/framed_records.h"
#include "platform/windows/journal_file_windows.h"
#include "state/list_journal.h"
#include "state/recorder_state.h"
#include "tests/support/capturing_console.h"
#include "tests/support/temp_folder.h"

namespace rec {
namespace {

TEST(WindowsJournalFile, AppendsReopensAndIsReplacedWhileOpen) {
  TempFolder dir;
  WindowsJournalFiles files;
  const std::string path = (dir / "recording.journal").string();
  {
    auto file = files.open(path, JournalFiles::Open::fresh);
    file->append({"head\n", "one", ""});
    file->append({"two"});
    file->sync();
    EXPECT_EQ(file->size(), 11u);
  }
  auto file = files.open(path, JournalFiles::Open::append);
  EXPECT_EQ(file->size(), 11u);
  file->append({"three"});
  EXPECT_EQ(readFileBytes(path), "head\nonetwothree");

  // A rewrite, still open, takes the closed journal's place; its own handle writes on at
  // the journal's name.
  const std::string fresh = path + ".new";
  auto rewritten = files.open(fresh, JournalFiles::Open::fresh);
  rewritten->append({"rewritten"});
  file.reset();
  files.replace(fresh, path);
  rewritten->append({" and more"});
  EXPECT_EQ(readFileBytes(path), "rewritten and more");
  EXPECT_THROW(files.open((dir / "no folder" / "x").string(), JournalFiles::Open::fresh), PlatformError);
}

RecordPtr sample(const std::string& name, std::uint64_t serial) {
  Json entry = Json::object();
  entry["name"] = name;
  entry["text"] = "caf\xc3\xa9";
  return std::make_shared<const RecordedEntry>(entry, serial);
}

TEST(WindowsJournalFile, TheListComesBackThroughIt) {
  TempFolder dir;
  WindowsJournalFiles files;
  CapturingConsole console;
  const std::string path = (dir / "recording.journal").string();
  std::string before;
  {
    RecorderState state;
    ListJournal journal(state, files, console, path, {.compactFloor = 0});
    journal.restore();
    for (int i = 0; i < 3; ++i) {
      ListTurn turn(state.list_turn);
      appendEntry(state, sample("entry " + std::to_string(i), state.next_serial++), nullptr);
    }
    {
      ListTurn turn(state.list_turn);
      ListStep step;
      step.removedAt = {0};
      step.removed = {state.clicks[0]};
      editList(state, std::move(step));
      ASSERT_TRUE(undoEdit(state));
      ASSERT_TRUE(redoEdit(state));
    }
    // Rewritten whole, then one more record after it.
    journal.settle(true);
    // The three entries and the edit, without its undo and redo.
    EXPECT_EQ(readFramedRecords(readFileBytes(path)).payloads.size(), 4u);
    {
      ListTurn turn(state.list_turn);
      appendEntry(state, sample("after the rewrite", state.next_serial++), nullptr);
    }
    for (const auto& e : state.clicks) before += e->text() + "\n";
  }
  RecorderState state;
  ListJournal journal(state, files, console, path);
  journal.restore();
  std::string after;
  for (const auto& e : state.clicks) after += e->text() + "\n";
  EXPECT_EQ(after, before);
  EXPECT_EQ(state.restored, 3u);
  ListTurn turn(state.list_turn);
  EXPECT_TRUE(undoEdit(state));
  EXPECT_EQ(state.clicks.size(), 4u);
}

}  // namespace
}  // namespace rec
