#pragma once
#include <cstddef>

#include "state/app_context.h"
#include "base/http_types.h"

namespace rec {

// /getClicksPage: `count` entries of the recorded list from position `from` (whole
// numbers; 0 and kDefaultPageEntries when absent), so that a page can take a long list
// in pieces it parses between other work. The reply is one object: "revision" and
// "entries" (as /getState gives them), "rewritten", "from", and "items", the entries' JSON texts as
// /getClicks writes them, all read in one holding. A `from` at or past the end gives no
// items; a field that is not a whole number, or a count above kMaxPageEntries, fails.
// "rewritten" is the last revision at which the list changed otherwise than by appends:
// a page showing revision R >= rewritten with N entries has the first N as they are now.
HttpReply getClicksPage(AppContext& app, const RouteRequest& request);

inline constexpr std::size_t kDefaultPageEntries = 500;
inline constexpr std::size_t kMaxPageEntries = 10000;

}  // namespace rec
