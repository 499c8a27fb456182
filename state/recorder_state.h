#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop_automation.h"
#include "base/json_text.h"

namespace rec {

// A recorded entry never changes once in the list; an edit swaps in an edited copy, so a
// reply can copy the pointers under the lock and write its text after releasing it.
using Record = Json;
using RecordPtr = std::shared_ptr<const Record>;

struct RecorderState {
  // Guards every field of this first group. Not re-entrant; scoped guards only.
  std::mutex lock;

  Record status_ = Json::object();       // current record; empty until the first capture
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

  // Main thread only; no lock.
  AutomationElement connect_object;
  std::string port = "5002";
  std::string file_ini = "record.ini";
  std::string base_path;
  std::string web_path;  // the file route's folder, found from base_path; "" when none
  std::string allowed_origin;
};

using StateGuard = std::lock_guard<std::mutex>;

}  // namespace rec
