#include "recording/record_list_text.h"

namespace rec {
namespace {

// The thumbnail dominates an entry's text; the rest of an entry rarely reaches this.
constexpr std::size_t kEntryOverhead = 2048;

std::size_t estimatedSize(const Record& entry) {
  std::size_t size = kEntryOverhead;
  if (!entry.is_object()) return size;
  const auto control = entry.find("control");
  if (control == entry.end() || !control->is_object()) return size;
  const auto capture = control->find("capture");
  if (capture != control->end() && capture->is_string()) {
    size += capture->get_ref<const std::string&>().size();
  }
  return size;
}

}  // namespace

std::string recordListText(const std::vector<RecordPtr>& entries) {
  std::size_t total = 2;
  for (const auto& entry : entries) {
    if (entry) total += estimatedSize(*entry);
  }
  std::string out;
  out.reserve(total);
  out.push_back('[');
  bool first = true;
  for (const auto& entry : entries) {
    if (!first) out.append(", ");
    first = false;
    if (entry) {
      appendJsonText(out, *entry);
    } else {
      out.append("null");
    }
  }
  out.push_back(']');
  return out;
}

}  // namespace rec
