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

}  // namespace rec
