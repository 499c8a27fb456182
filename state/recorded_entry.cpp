#include "state/recorded_entry.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace rec {
namespace {

std::uint32_t offset(std::size_t at) {
  if (at > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("a recorded entry above 4 GB");
  return static_cast<std::uint32_t>(at);
}

}  // namespace

void appendMembers(std::string& out, const Json& object, std::vector<RecordedEntry::Member>& members,
                   std::string_view skipA, std::string_view skipB) {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) {
    if (!first) out.append(", ");
    first = false;
    RecordedEntry::Member m;
    out.push_back('"');
    m.keyAt = offset(out.size());
    appendJsonStringContent(out, key);
    m.keyLength = offset(out.size() - m.keyAt);
    out.append("\": ");
    m.valueAt = offset(out.size());
    if (key != skipA && key != skipB) appendJsonText(out, value);
    m.valueLength = offset(out.size() - m.valueAt);
    members.push_back(m);
  }
  out.push_back('}');
}

std::string& scratchText() {
  thread_local std::string scratch;
  scratch.clear();
  return scratch;
}

void releaseScratch(std::string& scratch) {
  if (scratch.capacity() > (std::size_t{1} << 20)) std::string().swap(scratch);
}

RecordedEntry::RecordedEntry(const Json& value, std::uint64_t serial)
    : serial_(serial), object_(value.is_object()) {
  // Written into a buffer that keeps its room, then copied at exactly its size: a long
  // list holds many texts, and a growing string would leave each with slack.
  std::string& text = scratchText();
  if (object_) {
    members_.reserve(value.size());
    appendMembers(text, value, members_);
  } else {
    appendJsonText(text, value);
  }
  text_.assign(text);
  releaseScratch(text);
}

RecordedEntry::RecordedEntry(std::string text, std::vector<Member> members, std::uint64_t serial)
    : text_(std::move(text)), members_(std::move(members)), serial_(serial), object_(true) {}

std::optional<std::string_view> RecordedEntry::member(std::string_view key) const {
  const std::string_view text = text_;
  for (const Member& m : members_) {
    if (text.substr(m.keyAt, m.keyLength) == key) return text.substr(m.valueAt, m.valueLength);
  }
  return std::nullopt;
}

Json RecordedEntry::operator[](std::string_view key) const {
  const auto text = member(key);
  return text ? Json::parse(*text) : Json();
}

Json RecordedEntry::value() const { return Json::parse(text_); }

RecordedEntry RecordedEntry::withMember(std::string_view key, const Json& value) const {
  if (!object_) throw std::runtime_error("the entry is not a record");
  const std::string valueText = jsonText(value);
  const std::string_view text = text_;
  std::vector<Member> members = members_;
  std::string out;
  for (std::size_t i = 0; i < members.size(); ++i) {
    Member& m = members[i];
    if (text.substr(m.keyAt, m.keyLength) != key) continue;
    out.reserve(text.size() - m.valueLength + valueText.size());
    out.append(text.substr(0, m.valueAt)).append(valueText).append(text.substr(m.valueAt + m.valueLength));
    const auto grown = static_cast<std::int64_t>(valueText.size()) - static_cast<std::int64_t>(m.valueLength);
    m.valueLength = offset(valueText.size());
    for (std::size_t j = i + 1; j < members.size(); ++j) {
      members[j].keyAt = offset(static_cast<std::size_t>(members[j].keyAt + grown));
      members[j].valueAt = offset(static_cast<std::size_t>(members[j].valueAt + grown));
    }
    return RecordedEntry(std::move(out), std::move(members), serial_);
  }
  // A new member goes last, before the closing brace.
  std::string keyText;
  appendJsonStringContent(keyText, key);
  out.reserve(text.size() + keyText.size() + valueText.size() + 6);
  out.append(text.substr(0, text.size() - 1));
  if (!members.empty()) out.append(", ");
  Member m;
  out.push_back('"');
  m.keyAt = offset(out.size());
  out.append(keyText);
  m.keyLength = offset(keyText.size());
  out.append("\": ");
  m.valueAt = offset(out.size());
  out.append(valueText);
  m.valueLength = offset(valueText.size());
  out.push_back('}');
  members.push_back(m);
  return RecordedEntry(std::move(out), std::move(members), serial_);
}

}  // namespace rec
