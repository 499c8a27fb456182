#include "recording/list_pages.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "recording/record_list_text.h"

namespace rec {
namespace {

std::size_t wholeNumber(const std::optional<std::string>& field, const char* name, std::size_t absent) {
  if (!field) return absent;
  if (field->empty() || field->size() > 9) throw std::invalid_argument(std::string(name) + " is not a whole number");
  std::size_t value = 0;
  for (const char c : *field) {
    if (c < '0' || c > '9') throw std::invalid_argument(std::string(name) + " is not a whole number");
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

struct Page {
  std::vector<RecordPtr> items;
  std::string head;  // the members before "items"
};

}  // namespace

HttpReply getClicksPage(AppContext& app, const RouteRequest& request) {
  const std::size_t from = wholeNumber(request.field("from"), "from", 0);
  const std::size_t count = wholeNumber(request.field("count"), "count", kDefaultPageEntries);
  if (count > kMaxPageEntries) {
    throw std::invalid_argument("count is above " + std::to_string(kMaxPageEntries));
  }
  auto page = std::make_shared<Page>();
  std::uint64_t revision = 0, rewritten = 0;
  std::size_t entries = 0;
  {
    StateGuard guard(app.state.lock);
    const auto& clicks = app.state.clicks;
    entries = clicks.size();
    revision = app.state.list_revision;
    rewritten = app.state.list_rewritten;
    if (from < entries) {
      const std::size_t end = from + std::min(count, entries - from);
      page->items.assign(clicks.begin() + static_cast<std::ptrdiff_t>(from),
                         clicks.begin() + static_cast<std::ptrdiff_t>(end));
    }
  }
  page->head = "{\"revision\": " + std::to_string(revision) + ", \"entries\": " + std::to_string(entries) +
               ", \"rewritten\": " + std::to_string(rewritten) + ", \"from\": " + std::to_string(from) + ", \"items\": ";
  std::vector<std::string_view> pieces = recordListPieces(page->items);
  pieces.insert(pieces.begin(), std::string_view(page->head));
  pieces.emplace_back("}");
  return HttpReply::jsonPieces(std::move(pieces), page);
}

}  // namespace rec
