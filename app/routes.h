#pragma once
#include "state/app_context.h"
#include "service/route_table.h"

namespace rec {

// Wraps a handler so that every reply carries the three cross-origin headers. No route
// takes OPTIONS, so the route table refuses it before the wrapper. Reads allowed_origin
// per request, because start-up sets it after the routes are registered.
RouteHandler enable_cors(const RecorderState& state, RouteHandler handler);

// Registers the routes in their fixed order, each inside enable_cors.
void registerRoutes(RouteTable& table, AppContext& app);

}  // namespace rec
