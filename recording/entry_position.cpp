#include "recording/entry_position.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "base/utf8.h"

namespace rec {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The field as an error text shows it, whole: the text ends up behind a C string (an
// exception's what()), where a NUL would cut it, so control bytes are written as \xHH,
// and invalid UTF-8 as U+FFFD like every other text of ours.
std::string quoted(std::string_view field) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(1, '\'');
  for (const char c : sanitizeUtf8(field)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out.append("\\x").push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

}  // namespace

std::size_t resolveEntryPosition(const std::optional<std::string>& field, std::size_t size) {
  if (!field) throw std::invalid_argument("position is missing");
  std::string_view text = *field;
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);

  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) {
    throw std::invalid_argument("position " + quoted(*field) + " is not a whole number");
  }
  // Any magnitude above the list's length is out of range, so accumulation stops there
  // instead of overflowing on a long run of digits.
  std::size_t magnitude = 0;
  bool tooLarge = false;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      throw std::invalid_argument("position " + quoted(*field) + " is not a whole number");
    }
    const auto digit = static_cast<std::size_t>(c - '0');
    if (tooLarge) continue;
    if (magnitude > (SIZE_MAX - digit) / 10) {
      tooLarge = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
    if (magnitude > size) tooLarge = true;
  }
  const auto outside = [&] {
    return std::out_of_range("position " + std::string(text) + " is outside the list of " +
                             std::to_string(size) + (size == 1 ? " entry" : " entries"));
  };
  if (tooLarge) throw outside();
  if (negative && magnitude > 0) {
    if (magnitude > size) throw outside();
    return size - magnitude;
  }
  if (magnitude >= size) throw outside();
  return magnitude;
}

}  // namespace rec
