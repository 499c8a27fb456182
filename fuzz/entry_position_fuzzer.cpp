// The entry position against a plain reference: blanks trimmed, optional sign, decimal
// digits; absent or malformed is invalid_argument, outside the list out_of_range.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "recording/entry_position.h"

namespace {

enum class Outcome { index, invalid, outside };

struct Expected {
  Outcome outcome;
  std::size_t index = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Expected reference(std::string_view text, std::size_t size) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return {Outcome::invalid};
  for (char c : text) {
    if (c < '0' || c > '9') return {Outcome::invalid};
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  if (text.size() > 30) return {Outcome::outside};
  unsigned __int128 magnitude = 0;
  for (char c : text) magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
  if (negative && magnitude != 0) {
    if (magnitude > size) return {Outcome::outside};
    return {Outcome::index, size - static_cast<std::size_t>(magnitude)};
  }
  if (magnitude >= size) return {Outcome::outside};
  return {Outcome::index, static_cast<std::size_t>(magnitude)};
}

// Small lists mostly, and the sizes where overflow would show.
std::size_t listSize(std::uint8_t selector) {
  constexpr std::size_t kLarge[] = {std::numeric_limits<std::size_t>::max(),
                                    std::numeric_limits<std::size_t>::max() - 1,
                                    std::size_t{1} << 63, std::size_t{1} << 32, 1000000, 65536};
  if (selector < 250) return selector % 20;
  return kLarge[selector - 250];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Byte 0 picks the list's length, byte 1 == 0xFF stands for an absent field, the rest
  // is the field's text.
  if (size < 2) return 0;
  const std::size_t listLength = listSize(data[0]);
  std::optional<std::string> field;
  if (data[1] != 0xFF) field.emplace(reinterpret_cast<const char*>(data + 2), size - 2);

  const Expected expected = field ? reference(*field, listLength) : Expected{Outcome::invalid};
  Outcome got;
  std::size_t index = 0;
  try {
    index = rec::resolveEntryPosition(field, listLength);
    got = Outcome::index;
  } catch (const std::out_of_range&) {
    got = Outcome::outside;
  } catch (const std::invalid_argument&) {
    got = Outcome::invalid;
  }
  if (got != expected.outcome) std::abort();
  if (got == Outcome::index && (index != expected.index || index >= listLength)) std::abort();
  return 0;
}
