#include "state/current_record.h"

#include <algorithm>
#include <utility>

namespace rec {

CurrentRecord::CurrentRecord() : value_(Json::object()) { frame(); }

CurrentRecord::CurrentRecord(Json record) : value_(std::move(record)) { frame(); }

CurrentRecord& CurrentRecord::operator=(Json record) {
  CurrentRecord made(std::move(record));
  swap(made);
  return *this;
}

void CurrentRecord::swap(CurrentRecord& other) noexcept {
  value_.swap(other.value_);
  frame_.swap(other.frame_);
  members_.swap(other.members_);
  std::swap(position_, other.position_);
  std::swap(module_, other.module_);
}

void CurrentRecord::frame() {
  std::string& scratch = scratchText();
  std::vector<RecordedEntry::Member> members;
  std::size_t position = kNone, module = kNone;
  if (value_.is_object() && value_.contains("position") && value_.contains("module")) {
    members.reserve(value_.size());
    appendMembers(scratch, value_, members, "position", "module");
    std::size_t i = 0;
    for (const auto& [key, unused] : value_.get_ref<const Json::object_t&>()) {
      if (key == "position") position = i;
      if (key == "module") module = i;
      ++i;
    }
  }
  std::string text(scratch);
  releaseScratch(scratch);
  frame_ = std::move(text);
  members_ = std::move(members);
  position_ = position;
  module_ = module;
}

void CurrentRecord::swapMember(const char* key, Json& value) {
  if (value_.is_object()) {
    const auto it = value_.find(key);
    if (it != value_.end()) {
      it->swap(value);
      return;
    }
  }
  // The empty record before the first capture, or one without the member: it is small.
  CurrentRecord made(value_);
  made.value_[key].swap(value);
  made.frame();
  swap(made);
}

void CurrentRecord::swapPosition(Json& position) { swapMember("position", position); }
void CurrentRecord::swapModule(Json& tag) { swapMember("module", tag); }

RecordedEntry CurrentRecord::entry(std::string_view moduleText, std::uint64_t serial) const {
  if (position_ == kNone) {
    Json copy = value_;
    copy["module"] = Json::parse(moduleText);
    return RecordedEntry(copy, serial);
  }
  const std::string positionText = jsonText(*value_.find("position"));
  // The two slots in the order of the text, with what goes into each.
  struct Slot {
    std::size_t member;
    std::string_view text;
  };
  Slot slots[2] = {{position_, positionText}, {module_, moduleText}};
  if (slots[0].member > slots[1].member) std::swap(slots[0], slots[1]);

  std::string text;
  text.reserve(frame_.size() + positionText.size() + moduleText.size());
  const std::string_view frame = frame_;
  std::size_t from = 0;
  for (const Slot& slot : slots) {
    const std::size_t at = members_[slot.member].valueAt;
    text.append(frame.substr(from, at - from)).append(slot.text);
    from = at;
  }
  text.append(frame.substr(from));

  std::vector<RecordedEntry::Member> members = members_;
  for (std::size_t j = 0; j < members.size(); ++j) {
    std::uint32_t shift = 0;
    for (const Slot& slot : slots) {
      if (slot.member < j) shift += static_cast<std::uint32_t>(slot.text.size());
      if (slot.member == j) members[j].valueLength = static_cast<std::uint32_t>(slot.text.size());
    }
    members[j].keyAt += shift;
    members[j].valueAt += shift;
  }
  return RecordedEntry(std::move(text), std::move(members), serial);
}

std::string CurrentRecord::text() const {
  if (position_ == kNone) return jsonText(value_);
  return entry(jsonText(*value_.find("module")), 0).text();
}

}  // namespace rec
