#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_text.h"

namespace rec {

// A recorded entry held as its JSON text alone, with the place of each top-level
// member's value in it. The text is written once when the entry is made (a press splices
// it from the current record's text) and again only when an edit makes a new entry;
// replies copy it as it stands and bot generation reads members from it. A value tree
// beside it would more than double an entry's memory, so members that a route compares
// are parsed from their text when needed, which is rare and small.
class RecordedEntry {
 public:
  struct Member {
    std::uint32_t keyAt = 0, keyLength = 0;  // the key's JSON string content
    std::uint32_t valueAt = 0, valueLength = 0;
  };

  // The JSON text of `value`; `serial` tells the entry apart from every other one.
  explicit RecordedEntry(const Json& value, std::uint64_t serial = 0);
  // Text made elsewhere, with its members' places (an object's).
  RecordedEntry(std::string text, std::vector<Member> members, std::uint64_t serial);

  const std::string& text() const { return text_; }
  std::uint64_t serial() const { return serial_; }
  bool isObject() const { return object_; }

  // The JSON text of a top-level member's value; nullopt when there is no such member.
  std::optional<std::string_view> member(std::string_view key) const;
  bool contains(std::string_view key) const { return member(key).has_value(); }
  // A member's value parsed from its text; null when absent.
  Json operator[](std::string_view key) const;
  // The whole entry parsed from its text.
  Json value() const;

  // A copy with the member `key` set to `value` (added last when absent): only the new
  // value is written, the rest of the text is copied. The serial stays. Throws
  // std::runtime_error when the entry is not an object.
  RecordedEntry withMember(std::string_view key, const Json& value) const;

 private:
  std::string text_;
  std::vector<Member> members_;
  std::uint64_t serial_ = 0;
  bool object_ = false;
};

using RecordPtr = std::shared_ptr<const RecordedEntry>;

// A buffer of this thread for writing a text before it is copied at its size (cleared),
// and its release when a large text has left it large.
std::string& scratchText();
void releaseScratch(std::string& scratch);

// Writes `value` as an object member by member, as appendJsonText does, and records the
// place of each member; `skip` names members whose value is left out (their places get
// a length of 0). Offsets count from the start of `out`.
void appendMembers(std::string& out, const Json& object, std::vector<RecordedEntry::Member>& members,
                   std::string_view skipA = {}, std::string_view skipB = {});

}  // namespace rec
