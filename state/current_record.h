#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_text.h"
#include "state/recorded_entry.h"

namespace rec {

// The current record, as a value tree and as its JSON text made once when it is
// installed. The text leaves out the values of `position` and `module`, the members that
// change while the record is current, so that a press makes its entry by splicing their
// texts in, and a poll's reply is written the same way.
class CurrentRecord {
 public:
  CurrentRecord();  // the empty record
  explicit CurrentRecord(Json record);
  CurrentRecord& operator=(Json record);
  void swap(CurrentRecord& other) noexcept;

  const Json& value() const { return value_; }
  operator const Json&() const { return value_; }
  // A member of the record; throws when it has none.
  const Json& operator[](const std::string& key) const { return value_.at(key); }

  // Swaps `position` (or `module`) with the record's, adding the member when the record
  // has none; the old value is left in the argument, to be freed after the lock.
  void swapPosition(Json& position);
  void swapModule(Json& tag);

  std::string text() const;
  // The entry that a press records: the record with `moduleText` as its module's text.
  RecordedEntry entry(std::string_view moduleText, std::uint64_t serial) const;

 private:
  void frame();
  void swapMember(const char* key, Json& value);

  Json value_;
  std::string frame_;                           // the text without the two values
  std::vector<RecordedEntry::Member> members_;  // places in frame_
  std::size_t position_ = kNone, module_ = kNone;  // their members, when both are there
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
};

}  // namespace rec
