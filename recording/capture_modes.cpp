#include "recording/capture_modes.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "capture/capture_record.h"
#include "base/json_text.h"

namespace rec {
namespace {

// The entry that a prompt was opened for, by its serial; the list's end is where it
// most likely is. nullopt once the entry is gone.
std::optional<std::size_t> positionOf(const std::vector<RecordPtr>& clicks, std::uint64_t serial) {
  for (std::size_t i = clicks.size(); i-- > 0;) {
    if (clicks[i] && clicks[i]->serial() == serial) return i;
  }
  return std::nullopt;
}

// Sets the entry's text; a cancelled prompt leaves the empty text, so that the entry
// stays a valid set-text entry for bot generation.
RecordPtr withText(const RecordedEntry& entry, const std::optional<std::string>& text) {
  return std::make_shared<const RecordedEntry>(entry.withMember("text", text.value_or("")));
}

// After the prompt: the answer lands in the entry that the prompt was opened for,
// wherever it stands now, and nowhere once it is gone. Holding the list's turn, nothing
// else changes the list meanwhile, so it is read without the lock.
void storePromptResult(RecorderState& state, std::uint64_t serial, const std::optional<std::string>& text) {
  ListTurn turn(state.list_turn);
  const auto at = positionOf(state.clicks, serial);
  if (!at) return;
  replaceEntry(state, *at, withText(*state.clicks[*at], text));
}

// Counts a prompt as open from its showing until its answer is stored (or dropped), so
// that the page sees the text before it sees the prompt closed.
class OpenPrompt {
 public:
  explicit OpenPrompt(RecorderState& state) : state_(state) {}
  OpenPrompt(const OpenPrompt&) = delete;
  OpenPrompt& operator=(const OpenPrompt&) = delete;
  ~OpenPrompt() {
    try {
      StateGuard guard(state_.lock);
      --state_.prompts_open;
    } catch (...) {
      // The lock itself failed: nothing else can take it either.
    }
  }

 private:
  RecorderState& state_;
};

// Room for one more in both lists, grown by half again, so that appends take constant
// amortised time and a failure leaves the lists as they were.
template <typename List>
void makeRoom(List& list) {
  if (list.size() == list.capacity()) list.reserve(list.size() + list.size() / 2 + 16);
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
      app.state.status_.swapPosition(copy);
    }
    // The old positions are freed here, after the lock.
  } catch (...) {
    // Out of memory at worst; the next move sets the position again.
  }
  try {
    app.desktop.pointerMoved(x, y);
  } catch (...) {
    // The frame is only a sight: the next move tries again.
  }
}

void on_click(AppContext& app, int, int, MouseButton, bool pressed) {
  RecorderState& state = app.state;
  try {
    std::uint64_t serial = 0;
    std::optional<std::string> missed;
    // The entry goes into the journal before the list shows it, in the list's turn.
    ListTurn turn(state.list_turn);
    RecordPtr entry;
    ElementChain chain;
    {
      StateGuard guard(state.lock);
      const bool armed = state.is_set_text || state.is_get_text || state.is_get_data || state.is_record ||
                         state.is_select_item;
      // Where the last capture found no element the current record lies elsewhere: the
      // press records nothing and the mode waits for the next, as with the connection lost.
      if (pressed && armed && !state.desktop_lost && state.capture_missed) missed = state.capture_missed_reason;
      // With the desktop's connection lost the current record is a stale one: the press
      // records nothing and the mode waits for the next.
      if (pressed && armed && !state.desktop_lost && !missed) {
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
        // the state as it was and the two lists of one length. The entry's text is the
        // current record's, made when it was installed, with the position and the tag
        // spliced in.
        Json tag = makeActionTag(action);
        makeRoom(state.clicks);
        makeRoom(state.elements);
        const std::uint64_t serial = state.next_serial;
        entry = std::make_shared<const RecordedEntry>(state.status_.entry(jsonText(tag), serial));
        state.status_.swapModule(tag);

        if (state.is_set_text) {
          state.is_set_text = false;
          state.ask_text = true;
          state.ask_text_entry = serial;
        } else if (state.is_get_text) {
          state.is_get_text = false;
        } else if (state.is_get_data || state.is_record) {
          state.is_get_data = false;
        } else {
          state.is_select_item = false;
        }
        ++state.next_serial;
        chain = state.element_control;
      } else {
        if (!missed && !state.ask_text) return;
        if (!missed) {
          state.ask_text = false;
          serial = state.ask_text_entry;
          ++state.prompts_open;
        }
      }
    }
    if (entry) {
      appendEntry(state, std::move(entry), std::move(chain));
      return;
    }
    turn.unlock();
    if (missed) {
      app.console.line(missed->empty() ? "nothing recorded: the last capture found no element"
                                       : "nothing recorded: the last capture found no element (" + *missed + ")");
      return;
    }
    const OpenPrompt open(state);

    std::optional<std::string> text;
    try {
      text = app.prompt.ask(kPromptText, kPromptCaption);
    } catch (const std::exception& error) {
      app.console.line(std::string("the text prompt failed: ") + error.what());
    } catch (...) {
      app.console.line("the text prompt failed");
    }
    storePromptResult(state, serial, text);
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
    app.state.run_stopped = true;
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
