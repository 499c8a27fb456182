// Placeholder until this part is built.
#include "service/file_routes.h"

#include <stdexcept>

namespace rec {

HttpReply index(const RecorderState&, const RouteRequest&) { throw std::runtime_error("not built yet"); }
HttpReply send_static(const RecorderState&, const RouteRequest&) { throw std::runtime_error("not built yet"); }
const char* mediaTypeFor(const std::string&) { return "application/octet-stream"; }

}  // namespace rec
