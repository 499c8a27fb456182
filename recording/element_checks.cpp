// Placeholder until this part is built.
#include "recording/element_checks.h"

#include <stdexcept>

namespace rec {

HttpReply markObject(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }
HttpReply checkObject(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }

}  // namespace rec
