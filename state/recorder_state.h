#pragma once
#include <chrono>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop_automation.h"
#include "base/json_text.h"
#include "state/current_record.h"
#include "state/list_changes.h"
#include "state/recorded_entry.h"

namespace rec {

// A capture record as a value tree. Recorded entries are held as text (RecordedEntry)
// and never change once in the list; an edit swaps in an edited copy, so a reply can
// copy the pointers under the lock and write its text after releasing it.
using Record = Json;

class ListJournal;

struct RecorderState {
  // Guards every field of this first group. Not re-entrant; scoped guards only.
  std::mutex lock;

  CurrentRecord status_;                 // current record; empty until the first capture
  std::vector<RecordPtr> clicks;         // the recorded list, oldest first
  std::vector<ElementChain> elements;    // chain of each entry (nullptr: none), parallel to clicks
  ElementChain element_control;          // chain of status_; nullptr until the first capture
  Json mouse_pos = Json::object();       // {"x", "y"} or the empty record
  bool is_get_data = false;
  bool is_record = false;
  bool is_set_text = false;
  bool is_get_text = false;
  bool is_select_item = false;
  bool ask_text = false;
  std::uint64_t ask_text_entry = 0;      // the serial of the entry that ask_text waits for
  std::uint64_t next_serial = 1;         // given to each appended entry; 0 is no entry's
  // Moves on with every change of `clicks` (listChanged). It starts at the start time in
  // microseconds, so that a page that saw one run never sees a value again after a restart.
  std::uint64_t list_revision = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  // The last revision at which the list changed otherwise than by an append: a page that
  // shows a later revision needs only what was appended since.
  std::uint64_t list_rewritten = list_revision;
  int prompts_open = 0;                  // set-text prompts shown and not yet answered
  // The last pointer query found the desktop's accessibility connection gone: status_ is
  // stale, so a press records nothing and its mode stays armed until a query succeeds.
  bool desktop_lost = false;
  // The last capture ended on the failure path (no element under the pointer, or one that
  // could not be read): status_ is of an element elsewhere, so a press records nothing and
  // its mode stays armed until a capture succeeds. `capture_missed_reason`: its error.
  bool capture_missed = false;
  std::string capture_missed_reason;
  // Escape came since the last /playEntry began: the page's run of steps ends.
  bool run_stopped = false;
  std::uint64_t restored = 0;            // entries brought back from the journal at start

  // Orders every change of clicks and elements, and its record in the journal (see
  // state/list_changes.h); taken before `lock`, never while holding it.
  std::mutex list_turn;
  ListHistory history;                   // guarded by list_turn
  // Set at start before any other thread runs; none: the list is kept in memory only.
  ListJournal* journal = nullptr;

  // Main thread only; no lock.
  AutomationElement connect_object;
  bool live_frame = true;  // /getAppByMouse frames what it captures (/setLiveFrame)
  // The frame was put around connect_object since it was captured (no element handle
  // kept for it: one capture's element may be gone by the next).
  bool framed_capture = false;
  bool connection_was_lost = false;  // desktop_lost was set by this thread (spares a lock)
  std::string connection_back_line;  // said once the connection is back
  std::string port = "5002";
  std::string file_ini = "record.ini";
  std::string base_path;
  std::string web_path;  // the file route's folder, found from base_path; "" when none
  std::string allowed_origin;
};

using StateGuard = std::lock_guard<std::mutex>;

// Every change of the recorded list calls one of these in the holding that makes it:
// listAppended for one entry added at the end, listChanged for anything else.
inline void listChanged(RecorderState& state) { state.list_rewritten = ++state.list_revision; }
inline void listAppended(RecorderState& state) { ++state.list_revision; }

}  // namespace rec
