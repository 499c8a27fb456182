// Placeholder until this part is built.
#include "botgen/bot_generation.h"

#include <stdexcept>

namespace rec {

Json createCode(AppContext&) { throw std::runtime_error("not built yet"); }
Json createCodeFrom(const std::vector<RecordPtr>&, Console&) { throw std::runtime_error("not built yet"); }
HttpReply get_mouse_click(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }

}  // namespace rec
