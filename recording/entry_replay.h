#pragma once
// A recorded entry played again: its selector resolved from the desktop root as
// /checkSelector resolves it, the one element found shown (its window brought to the
// front, for a click only when something lies over it), and on request the entry's
// action done on it.
#include <chrono>
#include <optional>
#include <string>

#include "base/http_types.h"
#include "state/app_context.h"

namespace rec {

// /playEntry: `position` as the list routes read it, `act` 0 (find only, the default)
// or 1 (find and do). Answers {"matches", "complete", "level" (as /checkSelector gives
// them), "done", "text" (what a GetValue entry read), "error" (a sentence, or "")},
// in slices of kSelectorCheckSlice. Clears `run_stopped`, which Escape sets.
HttpReply playEntry(AppContext& app, const RouteRequest& request);

// A rectangle in the text form of boundingRectangle, "(left, top, right, bottom)".
struct ElementRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  [[nodiscard]] bool empty() const { return right <= left || bottom <= top; }
  friend bool operator==(const ElementRect&, const ElementRect&) = default;
};
std::optional<ElementRect> parseElementRect(const std::string& text);

// How long a click waits, once its window was brought to the front, for its element to
// come out from under another window (the window manager raises it a moment later).
inline constexpr std::chrono::milliseconds kUncoverWait{1000};
inline constexpr std::chrono::milliseconds kUncoverRetry{100};
// How long a text set may take to read back as it was set.
inline constexpr std::chrono::milliseconds kReadBackWait{1000};

}  // namespace rec
