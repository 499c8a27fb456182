#pragma once
#include <string>

#include "platform/input_hooks.h"
#include "state/app_context.h"
#include "base/http_types.h"

namespace rec {

// Hook callbacks (mouse hook thread, key hook thread).
void on_move(AppContext& app, int x, int y);
void on_click(AppContext& app, int x, int y, MouseButton button, bool pressed);
void key_press(AppContext& app, const std::string& key);

// Arming routes and /getMouse.
HttpReply set_mouse_click(AppContext& app, const RouteRequest& request);
HttpReply set_text_event(AppContext& app, const RouteRequest& request);
HttpReply get_text_event(AppContext& app, const RouteRequest& request);
HttpReply sel_item_event(AppContext& app, const RouteRequest& request);
HttpReply set_mouse_click_record(AppContext& app, const RouteRequest& request);
HttpReply get_mouse(AppContext& app, const RouteRequest& request);

inline constexpr const char* kPromptText = "Ingrese texto";
inline constexpr const char* kPromptCaption = "SetValue";

}  // namespace rec
