#include "app/routes.h"

#include "botgen/bot_generation.h"
#include "capture/element_capture.h"
#include "recording/capture_modes.h"
#include "recording/element_checks.h"
#include "recording/entry_replay.h"
#include "recording/list_editing.h"
#include "recording/list_pages.h"
#include "recording/selector_text.h"
#include "recording/recorder_state_route.h"
#include "service/file_routes.h"

namespace rec {

RouteHandler enable_cors(const RecorderState& state, RouteHandler handler) {
  return [&state, handler = std::move(handler)](const RouteRequest& request) {
    HttpReply reply = handler(request);
    reply.setHeader("Access-Control-Allow-Origin", state.allowed_origin);
    reply.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS");
    reply.setHeader("Access-Control-Allow-Headers",
                    "Origin, Accept, Content-Type, X-Requested-With, X-CSRF-Token");
    return reply;
  };
}

void registerRoutes(RouteTable& table, AppContext& app) {
  using Fn = HttpReply (*)(AppContext&, const RouteRequest&);
  auto add = [&](const char* path, unsigned methods, Fn fn) {
    table.add(path, methods,
              enable_cors(app.state, [&app, fn](const RouteRequest& r) { return fn(app, r); }));
  };
  const RecorderState& state = app.state;

  add("/setAvailable", kGetPost, setAvailable);
  add("/getBot", kGetPost, get_mouse_click);
  add("/setClick", kGetPost, set_mouse_click);
  add("/setText", kGetPost, set_text_event);
  add("/getText", kGetPost, get_text_event);
  add("/selectItem", kGetPost, sel_item_event);
  add("/setRecord", kGetPost, set_mouse_click_record);
  table.add("/", kGet, enable_cors(state, index));
  add("/getMouse", kGetPost, get_mouse);
  table.add(kFilePattern, kGet, enable_cors(state, [&state](const RouteRequest& r) {
              return send_static(state.web_path, r);
            }));
  add("/getAppByMouse", kGetPost, get_app_by_mouse);
  add("/getClicks", kGetPost, get_clicks);
  add("/trash", kGetPost, trash);
  add("/removeEvent", kGetPost, removeEvent);
  add("/changeText", kGetPost, changeText);
  add("/itemName", kGetPost, itemName);
  add("/markObject", kGetPost, markObject);
  add("/checkObject", kGetPost, checkObject);
  add("/checkSelector", kGetPost, checkSelector);
  add("/playEntry", kGetPost, playEntry);
  add("/getState", kGetPost, getState);
  add("/getClicksPage", kGetPost, getClicksPage);
  add("/getSelector", kGetPost, getSelector);
  add("/undo", kGetPost, undo);
  add("/redo", kGetPost, redo);
  add("/moveEvent", kGetPost, moveEvent);
  add("/setLiveFrame", kGetPost, setLiveFrame);
  add("/getItemName", kGetPost, getItemName);
}

}  // namespace rec
