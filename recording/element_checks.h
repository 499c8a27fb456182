#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "state/app_context.h"
#include "base/http_types.h"

namespace rec {

HttpReply markObject(AppContext& app, const RouteRequest& request);
HttpReply checkObject(AppContext& app, const RouteRequest& request);
// /getItemName: the item that the element of the entry at `position` shows now (a combo
// box's selected item or value, never its own name), {"id": ..., "name": TEXT}, for the
// page to offer as a select-item entry's item.
HttpReply getItemName(AppContext& app, const RouteRequest& request);
// /checkSelector: how many elements the selector of the entry at `position` (without it,
// of the current capture) finds now: selectorHealthJson with the checked record's "id"
// last. Answered in slices of kSelectorCheckSlice.
HttpReply checkSelector(AppContext& app, const RouteRequest& request);

// The entry at `position` and its element's chain, read in one holding of the state's
// lock; the desktop calls on them follow without it.
struct EntryAt {
  RecordPtr entry;
  ElementChain chain;
};
EntryAt entryAt(AppContext& app, const std::optional<std::string>& position);

// Where a search for an entry's element starts and what it should find: the chain's root
// and element; for an entry brought back from the journal, the desktop's root now and no
// element. Throws when the entry has no chain.
struct SearchEnds {
  AutomationElement root;
  AutomationElement recorded;
};
SearchEnds searchEnds(AppContext& app, const ElementChain& chain);

// A poll of the page takes two turns of the service's loop (its request and its reply),
// each behind at most one slice: about 20 ms behind a long check.
inline constexpr std::chrono::milliseconds kSelectorCheckSlice{10};

}  // namespace rec
