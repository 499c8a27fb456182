#include "recording/recorder_state_route.h"

#include <cstdint>
#include <string>

#include "base/json_text.h"
#include "state/list_journal.h"

namespace rec {
namespace {

// What the reply shows, copied under the lock; the text is written after it.
struct StateView {
  bool is_get_data = false;
  bool is_record = false;
  bool is_set_text = false;
  bool is_get_text = false;
  bool is_select_item = false;
  bool prompt_open = false;
  std::uint64_t entries = 0;
  std::uint64_t revision = 0;
  bool run_stopped = false;
  std::uint64_t restored = 0;
  bool journal_ok = true;
  bool capture_missed = false;
  std::string capture_missed_reason;
  bool live_frame = true;
};

StateView readState(RecorderState& state) {
  StateGuard guard(state.lock);
  StateView view;
  view.is_get_data = state.is_get_data;
  view.is_record = state.is_record;
  view.is_set_text = state.is_set_text;
  view.is_get_text = state.is_get_text;
  view.is_select_item = state.is_select_item;
  // From the set-text press on: its release opens the prompt.
  view.prompt_open = state.ask_text || state.prompts_open > 0;
  view.entries = state.clicks.size();
  view.revision = state.list_revision;
  view.run_stopped = state.run_stopped;
  view.restored = state.restored;
  view.journal_ok = !state.journal || state.journal->ok();
  // A press there records nothing: the page can say why (a window run as administrator).
  view.capture_missed = state.capture_missed;
  if (state.capture_missed) view.capture_missed_reason = state.capture_missed_reason;
  view.live_frame = state.live_frame;  // the main thread's, as this handler is
  return view;
}

}  // namespace

HttpReply getState(AppContext& app, const RouteRequest&) {
  const StateView view = readState(app.state);
  Json reply = Json::object();
  reply["is_get_data"] = view.is_get_data;
  reply["is_record"] = view.is_record;
  reply["is_set_text"] = view.is_set_text;
  reply["is_get_text"] = view.is_get_text;
  reply["is_select_item"] = view.is_select_item;
  reply["prompt_open"] = view.prompt_open;
  reply["entries"] = view.entries;
  reply["revision"] = view.revision;
  reply["run_stopped"] = view.run_stopped;
  reply["restored"] = view.restored;
  reply["journal_ok"] = view.journal_ok;
  reply["capture_missed"] = view.capture_missed;
  reply["capture_missed_reason"] = view.capture_missed_reason;
  reply["live_frame"] = view.live_frame;
  return HttpReply::json(jsonText(reply));
}

}  // namespace rec
