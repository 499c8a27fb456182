#include "recording/record_list_text.h"

namespace rec {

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
