// The recorded list kept in its journal: back byte for byte after a restart, with its
// undo and redo chains; a torn last record dropped at every byte it can be cut at; a
// full disk that costs no entry; the journal rewritten whole when it has grown.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "base/framed_records.h"
#include "state/list_journal.h"
#include "tests/support/route_harness.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_journal_files.h"

namespace rec {
namespace {

namespace fs = std::filesystem;

const char* const kIdA = "aaaaaaaa-0000-1000-8000-000000000001";
const char* const kIdB = "bbbbbbbb-0000-1000-8000-000000000002";
const char* const kIdC = "cccccccc-0000-1000-8000-000000000003";

// One run of the recorder's list over the journal in the working directory.
struct Session {
  explicit Session(TestJournalFiles& files, ListJournal::Tuning tuning = {})
      : journal(h.state, files, h.console, kJournalName, tuning) {
    journal.restore();
  }
  std::string list() { return h.call("/getClicks").body; }
  Json call(const std::string& path, const RequestFields& fields = {}) {
    const HttpReply reply = h.call(path, fields);
    EXPECT_EQ(reply.status, 200) << path << ": " << reply.body;
    return reply.body.empty() ? Json() : Json::parse(reply.body);
  }
  void answerPrompt(std::size_t index, const std::string& text) {
    ListTurn turn(h.state.list_turn);
    replaceEntry(h.state, index, std::make_shared<const RecordedEntry>(h.state.clicks[index]->withMember("text", text)));
  }

  RouteHarness h;
  ListJournal journal;
};

// Four entries: two of one capture, one whose parent level carries an id, a name with
// characters outside ASCII.
void recordSample(Session& s) {
  s.h.append(entry("Click", WindowSpec{}, "a", kIdA));
  s.h.append(entry("SetValue", WindowSpec{.title = "Fakt\xc3\xbcra \xe2\x82\xac"}, "b", kIdB));
  s.h.append(entry("Click", WindowSpec{}, "c", kIdA));
  Json withLevel = entry("GetValue", WindowSpec{}, "d", kIdC);
  withLevel["parent"][0]["id"] = "L1";
  s.h.append(std::move(withLevel));
}

std::uint64_t journalSize() { return fs::file_size(kJournalName); }

struct Edit {
  const char* what;
  std::function<void(Session&)> make;
};

const Edit kEdits[] = {
    {"remove", [](Session& s) { s.call("/removeEvent", {{"id", kIdA}}); }},
    {"change text", [](Session& s) { s.call("/changeText", {{"position", "1"}, {"text", ""}, {"newText", "typed \xc3\xa9"}}); }},
    {"item name", [](Session& s) { s.call("/itemName", {{"position", "-1"}, {"name", "Item"}}); }},
    {"clear", [](Session& s) { s.call("/trash"); }},
    {"move", [](Session& s) { s.call("/moveEvent", {{"position", "0"}, {"to", "-1"}}); }},
    {"move a capture", [](Session& s) { s.call("/moveEvent", {{"position", "2"}, {"to", "3"}, {"group", "1"}}); }},
    {"set available", [](Session& s) { s.call("/setAvailable", {{"id", "L1"}, {"status", "false"}}); }},
};

TEST(Journal, ARestartBringsTheListBackByteForByte) {
  TempFolder work(TempFolder::asWorkingDirectory);
  TestJournalFiles files;
  std::string before;
  {
    Session s(files);
    EXPECT_TRUE(s.h.console.lines().empty());  // no journal was there
    recordSample(s);
    recordSample(s);
    s.answerPrompt(1, "answered");
    for (const Edit& e : kEdits) {
      if (std::string(e.what) != "clear") e.make(s);
    }
    before = s.list();
  }
  Session again(files);
  EXPECT_EQ(again.list(), before);
  EXPECT_EQ(again.h.state.restored, 4u);
  // /getState says so after its own keys.
  const std::string state = again.h.call("/getState").body;
  EXPECT_NE(state.find("\"revision\": "), std::string::npos) << state;
  EXPECT_EQ(state.substr(state.find("\"restored\"")), "\"restored\": 4, \"journal_ok\": true, \"capture_missed\": false, \"capture_missed_reason\": \"\", \"live_frame\": true}") << state;
  EXPECT_EQ(again.h.console.lines(), std::vector<std::string>{"recording.journal: 4 entries restored"});
  EXPECT_NE(before.find("answered"), std::string::npos);
  EXPECT_NE(before.find("Item"), std::string::npos);
  // Entries brought back have no element.
  EXPECT_EQ(again.h.call("/checkObject", {{"position", "0"}}).body, "false");
  const HttpReply mark = again.h.call("/markObject", {{"position", "0"}});
  EXPECT_EQ(mark.status, 200);
  EXPECT_EQ(again.h.console.lines().back(), "False");
}

TEST(Journal, EveryEditUndoesAndRedoesAlsoAfterARestart) {
  for (const Edit& e : kEdits) {
    SCOPED_TRACE(e.what);
    TempFolder work(TempFolder::asWorkingDirectory);
    TestJournalFiles files;
    std::string before, after;
    {
      Session s(files);
      recordSample(s);
      before = s.list();
      e.make(s);
      after = s.list();
      ASSERT_NE(after, before);
      const Json undone = s.call("/undo");
      EXPECT_EQ(undone["done"], true);
      EXPECT_TRUE(undone["revision"].is_number_unsigned());
      EXPECT_EQ(s.list(), before);
      EXPECT_EQ(s.call("/redo")["done"], true);
      EXPECT_EQ(s.list(), after);
      EXPECT_EQ(s.call("/redo")["done"], false);
      EXPECT_EQ(s.call("/undo")["done"], true);
    }
    {
      Session s(files);
      EXPECT_EQ(s.list(), before);
      EXPECT_EQ(s.call("/redo")["done"], true);
      EXPECT_EQ(s.list(), after);
    }
    {
      Session s(files);
      EXPECT_EQ(s.list(), after);
      EXPECT_EQ(s.call("/undo")["done"], true);
      EXPECT_EQ(s.list(), before);
      // The entries themselves were pressed, not edited: nothing more to undo.
      EXPECT_EQ(s.call("/undo")["done"], false);
      // A press ends the redo chain.
      s.h.append(entry("Click", WindowSpec{}, "e", kIdB));
      EXPECT_EQ(s.call("/redo")["done"], false);
    }
  }
}

TEST(Journal, UndoAndRedoAnswerTheRevisionAndNothingWhenThereIsNothing) {
  TempFolder work(TempFolder::asWorkingDirectory);
  TestJournalFiles files;
  Session s(files);
  Json first = s.call("/undo");
  EXPECT_EQ(jsonText(first).substr(0, 24), "{\"done\": false, \"revisio");
  EXPECT_EQ(s.call("/redo")["done"], false);
  recordSample(s);
  s.call("/trash");
  const Json undone = s.call("/undo");
  EXPECT_EQ(undone["done"], true);
  EXPECT_GT(undone["revision"].get<std::uint64_t>(), first["revision"].get<std::uint64_t>());
}

// The last record cut short at every byte, as a copy of the journal truncated there:
// the list is the one before that change, never a torn or mixed one, and the journal
// goes on from there.
TEST(Journal, ATornLastRecordIsDroppedAtEveryByte) {
  struct Last {
    const char* what;
    std::function<void(Session&)> prepare;
    std::function<void(Session&)> make;
  };
  const auto none = [](Session&) {};
  const auto remove = [](Session& s) { s.call("/removeEvent", {{"id", kIdC}}); };
  const Last lasts[] = {
      {"a press", none, [](Session& s) { s.h.append(entry("Click", WindowSpec{}, "new", kIdB)); }},
      {"a prompt's answer", none, [](Session& s) { s.answerPrompt(1, "the answer"); }},
      {"a move", none, [](Session& s) { s.call("/moveEvent", {{"position", "0"}, {"to", "2"}, {"group", "1"}}); }},
      {"a clear", none, [](Session& s) { s.call("/trash"); }},
      {"an undo", remove, [](Session& s) { s.call("/undo"); }},
      {"a redo", [&](Session& s) { remove(s), s.call("/undo"); }, [](Session& s) { s.call("/redo"); }},
  };
  for (const Last& last : lasts) {
    SCOPED_TRACE(last.what);
    TempFolder work(TempFolder::asWorkingDirectory);
    TestJournalFiles files;
    std::string before, after, whole;
    std::uint64_t from = 0;
    {
      Session s(files);
      recordSample(s);
      s.call("/itemName", {{"position", "0"}, {"name", "first"}});
      last.prepare(s);
      before = s.list();
      from = journalSize();
      last.make(s);
      after = s.list();
      whole = readText(kJournalName);
    }
    ASSERT_GT(whole.size(), from);
    ASSERT_NE(before, after);
    const std::string restored = std::to_string(Json::parse(before).size()) + " entries restored";
    for (std::uint64_t cut = from; cut < whole.size(); ++cut) {
      TempFolder copy(TempFolder::asWorkingDirectory);
      writeFile(copy / kJournalName, std::string_view(whole).substr(0, cut));
      Session s(files);
      ASSERT_EQ(s.list(), before) << "cut at " << cut;
      ASSERT_EQ(s.h.console.lines(),
                std::vector<std::string>{cut == from ? "recording.journal: " + restored
                                                     : "recording.journal: a damaged tail from byte " +
                                                           std::to_string(from) + " on was dropped; " + restored})
          << "cut at " << cut;
      if (cut == from + 1 || cut + 1 == whole.size()) {
        // The journal goes on behind the last whole record, its history too.
        EXPECT_EQ(journalSize(), from);
        s.h.append(entry("Click", WindowSpec{}, "later", kIdC));
        const std::string later = s.list();
        Session again(files);
        EXPECT_EQ(again.list(), later);
      }
    }
    TempFolder copy(TempFolder::asWorkingDirectory);
    writeFile(copy / kJournalName, whole);
    Session s(files);
    EXPECT_EQ(s.list(), after);
  }
}

TEST(Journal, AnUnreadableJournalIsRenamedAsideAndTheListStartsEmpty) {
  TempFolder work(TempFolder::asWorkingDirectory);
  TestJournalFiles files;
  const std::string junk = "not a journal at all\n";
  for (const char* aside : {"recording.journal.unreadable", "recording.journal.unreadable-2"}) {
    writeFile(work / kJournalName, junk);
    Session s(files);
    EXPECT_EQ(s.list(), "[]");
    ASSERT_EQ(s.h.console.lines().size(), 1u);
    EXPECT_EQ(s.h.console.lines()[0], std::string("recording.journal cannot be read (not a recorder journal): renamed to ") +
                                          aside + "; the list starts empty");
    EXPECT_EQ(readText(work / aside), junk);
    EXPECT_TRUE(s.journal.ok());
    s.h.append(entry("Click", WindowSpec{}, "a", kIdA));
    const std::string list = s.list();
    Session again(files);
    EXPECT_EQ(again.list(), list);
  }
  // A file cut short while it was made holds nothing: a torn tail, not a strange file.
  writeFile(work / kJournalName, kFramedFileHead.substr(0, 5));
  Session s(files);
  EXPECT_EQ(s.list(), "[]");
  EXPECT_EQ(s.h.console.lines(), std::vector<std::string>{
                                     "recording.journal: a damaged tail from byte 0 on was dropped; 0 entries restored"});
  EXPECT_EQ(readText(work / kJournalName), kFramedFileHead);
}

// A full disk: entries keep coming in memory and the journal on disk stays readable;
// once there is room again the whole journal is written anew.
TEST(Journal, AFullDiskCostsNoEntryAndTheJournalCatchesUp) {
  for (const bool cutShort : {false, true}) {
    SCOPED_TRACE(cutShort ? "a write cut short" : "a write refused");
    TempFolder work(TempFolder::asWorkingDirectory);
    TestJournalFiles files;
    files.leaveCutShort(cutShort);
    std::string atFull, whole;
    {
      Session s(files, {.syncAfter = std::chrono::milliseconds(1), .retryAfter = std::chrono::hours(1)});
      recordSample(s);
      atFull = s.list();
      files.setRoom(700);
      for (int i = 0; i < 5; ++i) s.h.append(entry("Click", WindowSpec{}, "more" + std::to_string(i), kIdB));
      s.call("/trash");
      s.call("/undo");
      EXPECT_FALSE(s.journal.ok());
      EXPECT_EQ(s.call("/getState")["journal_ok"], false);
      whole = s.list();
      EXPECT_EQ(Json::parse(whole).size(), 9u);
      const auto said = s.h.console.linesStartingWith("recording.journal cannot be written");
      ASSERT_EQ(said.size(), 1u);
      EXPECT_NE(said[0].find("No space left on device"), std::string::npos) << said[0];
      EXPECT_NE(said[0].find("the recording goes on in memory"), std::string::npos) << said[0];
      {
        // What is on the disk meanwhile reads whole: the list before the disk filled.
        TempFolder copy(TempFolder::asWorkingDirectory);
        fs::copy_file(work / kJournalName, copy / kJournalName);
        TestJournalFiles other;
        Session look(other);
        EXPECT_EQ(look.list(), atFull);
        EXPECT_EQ(look.h.console.linesStartingWith("recording.journal: a damaged").size(), cutShort ? 1u : 0u);
      }
      files.setRoom(std::nullopt);
      s.journal.settle();
      EXPECT_TRUE(s.journal.ok());
      EXPECT_EQ(s.call("/getState")["journal_ok"], true);
      EXPECT_EQ(s.h.console.lines().back(), "recording.journal is written again");
    }
    Session again(files);
    EXPECT_EQ(again.list(), whole);
    // The history came back with it: the clear can be redone and undone.
    EXPECT_EQ(again.call("/redo")["done"], true);
    EXPECT_EQ(again.list(), "[]");
    EXPECT_EQ(again.call("/undo")["done"], true);
    EXPECT_EQ(again.list(), whole);
  }
}

TEST(Journal, AGrownJournalIsRewrittenWholeWithItsHistory) {
  TempFolder work(TempFolder::asWorkingDirectory);
  TestJournalFiles files;
  std::string list, undone;
  {
    Session s(files, {.syncAfter = std::chrono::milliseconds(1), .compactFloor = 2000});
    recordSample(s);
    s.call("/trash");
    s.call("/undo");
    for (int i = 0; i < 40; ++i) s.call("/itemName", {{"position", std::to_string(i % 4)}, {"name", std::to_string(i)}});
    s.call("/moveEvent", {{"position", "0"}, {"to", "1"}});
    s.call("/undo");  // one to redo
    s.journal.settle();
    EXPECT_GE(files.replaced(), 1);
    const std::uint64_t rewritten = journalSize();
    EXPECT_LT(rewritten, 200000u);
    list = s.list();
    s.call("/undo");
    undone = s.list();
    s.call("/redo");
  }
  Session again(files);
  EXPECT_EQ(again.list(), list);
  EXPECT_EQ(again.call("/redo")["done"], true);
  EXPECT_EQ(again.call("/undo")["done"], true);
  EXPECT_EQ(again.call("/undo")["done"], true);
  EXPECT_EQ(again.list(), undone);
}

// A rewrite whose rename fails leaves the journal it would have replaced going on.
TEST(Journal, ARewriteThatCannotTakeThePlaceLeavesTheJournalGoingOn) {
  TempFolder work(TempFolder::asWorkingDirectory);
  TestJournalFiles files;
  std::string list;
  {
    Session s(files, {.syncAfter = std::chrono::milliseconds(1), .retryAfter = std::chrono::hours(1)});
    recordSample(s);
    files.refuseRenames(true);
    s.journal.settle(true);
    EXPECT_EQ(files.replaced(), 0);
    EXPECT_TRUE(s.journal.ok());
    EXPECT_FALSE(fs::exists("recording.journal.new"));
    s.call("/moveEvent", {{"position", "0"}, {"to", "-1"}});
    s.h.append(entry("Click", WindowSpec{}, "after", kIdC));
    list = s.list();
  }
  Session again(files);
  EXPECT_EQ(again.list(), list);
}

}  // namespace
}  // namespace rec
