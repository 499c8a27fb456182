// Placeholder until this part is built.
#include "recording/list_editing.h"

#include <stdexcept>

namespace rec {

HttpReply get_clicks(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }
HttpReply trash(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }
HttpReply removeEvent(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }
HttpReply changeText(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }
HttpReply itemName(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }
HttpReply setAvailable(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }

}  // namespace rec
