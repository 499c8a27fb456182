#include "recording/record_list_text.h"

namespace rec {

std::size_t recordListSize(const std::vector<RecordPtr>& entries) {
  std::size_t total = 2;
  for (const auto& entry : entries) total += entry ? entry->text().size() : 4;
  if (entries.size() > 1) total += 2 * (entries.size() - 1);
  return total;
}

std::string recordListText(const std::vector<RecordPtr>& entries) {
  std::string out;
  out.reserve(recordListSize(entries));
  out.push_back('[');
  bool first = true;
  for (const auto& entry : entries) {
    if (!first) out.append(", ");
    first = false;
    out.append(entry ? std::string_view(entry->text()) : std::string_view("null"));
  }
  out.push_back(']');
  return out;
}

std::vector<std::string_view> recordListPieces(const std::vector<RecordPtr>& entries) {
  std::vector<std::string_view> pieces;
  pieces.reserve(2 * entries.size() + 2);
  pieces.emplace_back("[");
  bool first = true;
  for (const auto& entry : entries) {
    if (!first) pieces.emplace_back(", ");
    first = false;
    pieces.emplace_back(entry ? std::string_view(entry->text()) : std::string_view("null"));
  }
  pieces.emplace_back("]");
  return pieces;
}

}  // namespace rec
