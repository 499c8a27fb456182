// Placeholder until this part is built.
#include "recording/capture_modes.h"

#include <stdexcept>

namespace rec {

void on_move(AppContext&, int, int) {}
void on_click(AppContext&, int, int, MouseButton, bool) {}
void key_press(AppContext&, const std::string&) {}
HttpReply set_mouse_click(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }
HttpReply set_text_event(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }
HttpReply get_text_event(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }
HttpReply sel_item_event(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }
HttpReply set_mouse_click_record(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }
HttpReply get_mouse(AppContext&, const RouteRequest&) { throw std::runtime_error("not built yet"); }

}  // namespace rec
