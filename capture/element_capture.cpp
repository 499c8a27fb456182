// Placeholder until this part is built.
#include "capture/element_capture.h"

#include <stdexcept>

namespace rec {

void getElementData(AppContext&) {}
HttpReply get_app_by_mouse(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }

}  // namespace rec
