#pragma once
// The recorded list kept on disk as it changes: one framed record per change
// (base/framed_records.h), written by the thread that makes the change before the
// change shows, and read back at start.
//
// What a power cut can lose: records reach the operating system at once (a crash or a
// killed process loses nothing that was shown), and the disk within about a second, when
// the worker syncs; so a power cut loses at most the changes of the last second or so,
// never the list before them, and a torn last record is dropped when it is read back.
// A compaction's file is synced before it takes the journal's place.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/console.h"
#include "platform/journal_file.h"

namespace rec {

struct RecorderState;

inline constexpr const char* kJournalName = "recording.journal";

class ListJournal {
 public:
  struct Tuning {
    std::chrono::milliseconds syncAfter{1000};   // a written record reaches the disk by then
    std::chrono::milliseconds retryAfter{1000};  // a failed write is tried again then (twice as long after each failure)
    // The journal is rewritten whole once its records that added no entry (edits, undos,
    // answers) pass this and twice what it held after its last rewrite and the entries
    // appended since.
    std::uint64_t compactFloor = std::uint64_t{1} << 20;
  };
  ListJournal(RecorderState& state, JournalFiles& files, Console& console, std::string path = kJournalName);
  ListJournal(RecorderState& state, JournalFiles& files, Console& console, std::string path, Tuning tuning);
  ~ListJournal();
  ListJournal(const ListJournal&) = delete;
  ListJournal& operator=(const ListJournal&) = delete;

  // Reads the journal back into the state's list and history and opens it for the
  // changes to come; then starts the worker and sets state.journal. Before any other
  // thread touches the state. Says what it found in one console line.
  void restore();

  // Writes one record; the list's turn is held. Never throws: a failed write leaves the
  // file as it was, says so once and lets the recording go on in memory until a whole
  // new journal can be written.
  void keep(const std::vector<std::string_view>& payload, bool addsEntry) noexcept;

  // false while the journal on disk is behind the list.
  bool ok() const { return ok_.load(std::memory_order_relaxed); }
  // For tests and benchmarks: the worker syncs, compacts or catches up now, and this
  // returns once it is done.
  void settle(bool compactToo = false);

 private:
  void run() noexcept;
  void compact();
  void scheduleRetry();
  void fail(const std::string& why);
  void openFresh();

  RecorderState& state_;
  JournalFiles& files_;
  Console& console_;
  std::string path_;
  Tuning tuning_;

  // Guarded by the list's turn (written with fileMutex_ too: the worker syncs the file).
  std::shared_ptr<JournalFile> file_;
  bool behind_ = false;
  bool disabled_ = false;  // the file there can be neither read nor put aside
  std::uint64_t compactedBytes_ = 0;  // the journal's size after its last rewrite
  std::uint64_t appendedBytes_ = 0;   // of entries appended since
  bool capturing_ = false;            // a compaction runs: records go to tail_ as well
  std::vector<std::string> tail_;

  std::atomic<bool> ok_{true};
  std::mutex fileMutex_;

  std::mutex workMutex_;
  std::condition_variable wake_;
  std::condition_variable settled_;
  bool stop_ = false;
  bool syncDue_ = false;
  std::chrono::steady_clock::time_point syncAt_;
  bool compactDue_ = false;
  bool retryDue_ = false;  // a write or a rewrite failed: a rewrite is tried at retryAt_
  std::chrono::steady_clock::time_point retryAt_;
  std::chrono::milliseconds retryDelay_{0};  // the next retry's; 0: retryAfter
  bool settleAsked_ = false;
  std::uint64_t settleRounds_ = 0;
  std::thread worker_;
};

}  // namespace rec
