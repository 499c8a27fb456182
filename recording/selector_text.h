#pragma once
#include "state/app_context.h"
#include "base/http_types.h"

namespace rec {

// /getSelector: the selector text of the entry at `position` (without it, of the current
// capture): the JSON text of its element chain as bot generation puts it into the
// entry's action command before escaping it there. One object: "id" (the record's),
// "selector" (that text as a string; "" when the record has no chain).
HttpReply getSelector(AppContext& app, const RouteRequest& request);

}  // namespace rec
