#include "recording/capture_modes.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "capture/capture_record.h"
#include "base/json_text.h"

namespace rec {
namespace {

// Sets the entry's text; a cancelled prompt leaves the empty text, so that the entry
// stays a valid set-text entry for bot generation.
RecordPtr withText(const Record& entry, const std::optional<std::string>& text) {
  Record edited = entry;
  edited["text"] = text.value_or("");
  return std::make_shared<const Record>(std::move(edited));
}

// The second holding after the prompt: the answer lands in whatever entry is last now.
// The copy is made outside the lock when the last entry is still the one seen first.
void storePromptResult(RecorderState& state, const std::optional<std::string>& text) {
  RecordPtr last;
  {
    StateGuard guard(state.lock);
    if (state.clicks.empty()) return;
    last = state.clicks.back();
  }
  RecordPtr edited = withText(*last, text);
  StateGuard guard(state.lock);
  if (state.clicks.empty()) return;
  if (state.clicks.back() != last) edited = withText(*state.clicks.back(), text);
  state.clicks.back() = std::move(edited);
}

HttpReply arm(RecorderState& state, bool RecorderState::*flag) {
  StateGuard guard(state.lock);
  state.*flag = true;
  return HttpReply::empty();
}

}  // namespace

void on_move(AppContext& app, int x, int y) {
  try {
    Json position = makePosition(x, y);
    Json copy = position;
    {
      StateGuard guard(app.state.lock);
      app.state.mouse_pos.swap(position);
      app.state.status_["position"].swap(copy);
    }
    // The old positions are freed here, after the lock.
  } catch (...) {
    // Out of memory at worst; the next move sets the position again.
  }
}

void on_click(AppContext& app, int, int, MouseButton, bool pressed) {
  RecorderState& state = app.state;
  try {
    {
      StateGuard guard(state.lock);
      if (pressed && (state.is_set_text || state.is_get_text || state.is_get_data ||
                      state.is_record || state.is_select_item)) {
        const char* action;
        if (state.is_set_text) {
          action = "SetValue";
        } else if (state.is_get_text) {
          action = "GetValue";
        } else if (state.is_get_data || state.is_record) {
          action = "Click";
        } else {
          action = "SelectItem";
        }
        // Everything that can throw comes before the first change, so a failure leaves
        // the state as it was and the two lists of one length.
        Json tag = makeActionTag(action);
        state.clicks.reserve(state.clicks.size() + 1);
        state.elements.reserve(state.elements.size() + 1);
        Record entry = state.status_;
        entry["module"] = tag;
        auto shared = std::make_shared<const Record>(std::move(entry));
        state.status_["module"] = std::move(tag);

        if (state.is_set_text) {
          state.is_set_text = false;
          state.ask_text = true;
        } else if (state.is_get_text) {
          state.is_get_text = false;
        } else if (state.is_get_data || state.is_record) {
          state.is_get_data = false;
        } else {
          state.is_select_item = false;
        }
        state.clicks.push_back(std::move(shared));
        state.elements.push_back(state.element_control);
        return;
      }
      if (!state.ask_text) return;
      state.ask_text = false;
    }

    std::optional<std::string> text;
    try {
      text = app.prompt.ask(kPromptText, kPromptCaption);
    } catch (const std::exception& error) {
      app.console.line(std::string("the text prompt failed: ") + error.what());
    } catch (...) {
      app.console.line("the text prompt failed");
    }
    storePromptResult(state, text);
  } catch (...) {
    // Nothing may leave a hook callback; what was stored so far stays.
  }
}

void key_press(AppContext& app, const std::string& key) {
  if (key != "esc") return;
  try {
    StateGuard guard(app.state.lock);
    app.state.is_record = false;
    app.state.is_get_data = false;
  } catch (...) {
    // The lock itself failed; nothing was changed.
  }
}

HttpReply set_mouse_click(AppContext& app, const RouteRequest&) {
  return arm(app.state, &RecorderState::is_get_data);
}

HttpReply set_text_event(AppContext& app, const RouteRequest&) {
  return arm(app.state, &RecorderState::is_set_text);
}

HttpReply get_text_event(AppContext& app, const RouteRequest&) {
  return arm(app.state, &RecorderState::is_get_text);
}

HttpReply sel_item_event(AppContext& app, const RouteRequest&) {
  return arm(app.state, &RecorderState::is_select_item);
}

HttpReply set_mouse_click_record(AppContext& app, const RouteRequest&) {
  return arm(app.state, &RecorderState::is_record);
}

HttpReply get_mouse(AppContext& app, const RouteRequest&) {
  std::string text;
  {
    StateGuard guard(app.state.lock);
    text = jsonText(app.state.mouse_pos);
  }
  return HttpReply::json(std::move(text));
}

}  // namespace rec
