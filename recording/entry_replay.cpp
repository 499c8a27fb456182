#include "recording/entry_replay.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

#include "recording/element_checks.h"
#include "recording/selector_check.h"

namespace rec {
namespace {

using Clock = std::chrono::steady_clock;

// A walk up a broken tree (a cycle) ends here, as a capture's chain does.
constexpr int kMaxSteps = 512;

bool readAct(const std::optional<std::string>& field) {
  if (!field || *field == "0") return false;
  if (*field == "1") return true;
  throw std::invalid_argument("act is 0 (find only) or 1 (find and do)");
}

// The `module` of an entry's ActionTag; "" when it has none.
std::string actionOf(const Json& tag) {
  if (!tag.is_object()) return {};
  auto it = tag.find("module");
  return it != tag.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The element just below the desktop root that holds `e` (`e` itself for a top-level
// element); nullptr for the root.
AutomationElement topLevelOf(DesktopAutomation& desktop, AutomationElement e) {
  AutomationElement parent = desktop.parentElement(e);
  if (!parent) return nullptr;
  for (int i = 0; i < kMaxSteps; ++i) {
    AutomationElement above = desktop.parentElement(parent);
    if (!above) return e;
    e = std::move(parent);
    parent = std::move(above);
  }
  throw PlatformError("the element's ancestors never reach the desktop");
}

// The part of the element's rectangle that its ancestors leave visible. An ancestor
// without a readable rectangle clips nothing, nor one that leaves nothing of it: a
// popup's items hang under the control that opened it, which lies elsewhere.
std::optional<ElementRect> visibleRect(DesktopAutomation& desktop, const AutomationElement& e) {
  std::optional<ElementRect> rect = parseElementRect(desktop.boundingRectangle(e));
  if (!rect || rect->empty()) return std::nullopt;
  AutomationElement at = e;
  for (int i = 0; i < kMaxSteps; ++i) {
    at = desktop.parentElement(at);
    if (!at) break;
    std::optional<ElementRect> outer;
    try {
      outer = parseElementRect(desktop.boundingRectangle(at));
    } catch (const std::exception&) {
    }
    if (!outer || outer->empty()) continue;
    const ElementRect clipped{std::max(rect->left, outer->left), std::max(rect->top, outer->top),
                              std::min(rect->right, outer->right), std::min(rect->bottom, outer->bottom)};
    if (!clipped.empty()) *rect = clipped;
  }
  return rect;
}

// `under` is `target` or lies inside it.
bool isWithin(DesktopAutomation& desktop, AutomationElement under, const AutomationElement& target) {
  for (int i = 0; under && i < kMaxSteps; ++i) {
    if (desktop.isSameElement(under, target)) return true;
    under = desktop.parentElement(under);
  }
  return false;
}

std::string describe(DesktopAutomation& desktop, const AutomationElement& e) {
  std::string text = desktop.controlTypeName(e) + " \"" + desktop.name(e) + "\"";
  try {
    AutomationElement top = topLevelOf(desktop, e);
    if (top && !desktop.isSameElement(top, e)) text += " of the window \"" + desktop.name(top) + "\"";
  } catch (const std::exception&) {
  }
  return text;
}

class Replay {
 public:
  Replay(AppContext& app, std::shared_ptr<SelectorSearch> search, bool act, std::string action, std::string text)
      : app_(app), search_(std::move(search)), act_(act), action_(std::move(action)), text_(std::move(text)) {}

  bool step(HttpReply& out) {
    if (!search_->done()) {
      if (!search_->step(kSelectorCheckSlice)) return false;
      found();
      if (pending_ == Pending::none) return reply(out);
    }
    // A click waits, a slice at a time, for its element to be the topmost at its centre; a
    // text set, for the application to show it.
    const auto now = Clock::now();
    if (now < nextTry_) {
      std::this_thread::sleep_for(std::min<Clock::duration>(nextTry_ - now, kSelectorCheckSlice));
      return false;
    }
    if (pending_ == Pending::click) tryClick();
    else tryReadBack();
    return pending_ != Pending::none ? false : reply(out);
  }

 private:
  DesktopAutomation& desktop() { return app_.desktop; }

  void found() {
    const SelectorHealth& health = search_->health();
    if (!health.complete || health.matches != 1) {
      if (act_) {
        if (!health.complete && health.unreadable > 0)
          error_ = std::to_string(health.unreadable) + (health.unreadable == 1 ? " element" : " elements") +
                   " did not answer, so the search is incomplete: nothing was done";
        else if (!health.complete) error_ = "the search was cut short: nothing was done";
        else if (health.matches == 0) error_ = "the selector finds no element: nothing was done";
        else error_ = "the selector finds " + std::to_string(health.matches) + " elements: nothing was done";
      }
      return;
    }
    element_ = search_->found().front();
    // A click brings the window forward only when something lies over the element:
    // focusing a window closes the menu that an earlier step opened in it.
    const bool clicking = act_ && action_ == "Click";
    if (!clicking && !front()) return;
    outline();
    if (!act_) return;
    try {
      act();
    } catch (const std::exception& e) {
      pending_ = Pending::none;
      done_ = false;
      error_ = std::string("the action failed: ") + e.what();
    }
  }

  // Its window in front and the element outlined; false (with the error) when the
  // window could not be brought to the front.
  // Its window in front; false (with the error) when it could not be brought there.
  bool front() {
    try {
      AutomationElement top = topLevelOf(desktop(), element_);
      if (top && !desktop().focusElement(top)) {
        error_ = "its window could not be brought to the front";
        return false;
      }
    } catch (const std::exception& e) {
      error_ = std::string("its window could not be brought to the front: ") + e.what();
      return false;
    }
    return true;
  }

  void outline() {
    try {
      desktop().drawOutline(element_);
    } catch (const std::exception&) {
      // The outline only shows the user where; the step does not depend on it.
    }
  }

  void act() {
    if (action_ == "Click") {
      std::optional<ElementRect> rect = visibleRect(desktop(), element_);
      if (!rect) throw PlatformError("the element has no visible area to click");
      x_ = rect->left + (rect->right - rect->left) / 2;
      y_ = rect->top + (rect->bottom - rect->top) / 2;
      pending_ = Pending::click;
      giveUp_ = Clock::now() + kUncoverWait;
      tryClick();
    } else if (action_ == "SetValue") {
      desktop().setValue(element_, text_);
      pending_ = Pending::readBack;
      giveUp_ = Clock::now() + kReadBackWait;
      tryReadBack();
    } else if (action_ == "GetValue") {
      read_ = desktop().getValue(element_);
      done_ = true;
    } else if (action_ == "SelectItem") {
      if (text_.empty()) {
        error_ = "the entry names no item to choose";
        return;
      }
      desktop().selectItem(element_, text_);
      done_ = true;
    } else if (action_.empty()) {
      error_ = "the entry has no action";
    } else {
      error_ = "the action " + action_ + " cannot be replayed";
    }
  }

  // An application may show a text it was given a moment later (a web page's field).
  void tryReadBack() {
    try {
      if (desktop().getValue(element_) == text_) {
        pending_ = Pending::none;
        done_ = true;
        return;
      }
      if (Clock::now() < giveUp_) {
        nextTry_ = Clock::now() + kUncoverRetry;
        return;
      }
      pending_ = Pending::none;
      error_ = "the text set reads back different";
    } catch (const std::exception& e) {
      pending_ = Pending::none;
      error_ = std::string("the action failed: ") + e.what();
    }
  }

  void tryClick() {
    try {
      desktop().movePointer(x_, y_);
      AutomationElement under = desktop().elementUnderPointer();
      if (under && isWithin(desktop(), under, element_)) {
        desktop().clickAt(x_, y_);
        pending_ = Pending::none;
        done_ = true;
        return;
      }
      if (!broughtForward_) {
        broughtForward_ = true;
        if (!front()) {
          pending_ = Pending::none;
          return;
        }
        giveUp_ = Clock::now() + kUncoverWait;
      }
      if (Clock::now() < giveUp_) {
        nextTry_ = Clock::now() + kUncoverRetry;
        return;
      }
      pending_ = Pending::none;
      error_ = under ? "not clicked: " + describe(desktop(), under) + " lies over it"
                     : "not clicked: no element is at its centre";
    } catch (const std::exception& e) {
      pending_ = Pending::none;
      error_ = std::string("the action failed: ") + e.what();
    }
  }

  bool reply(HttpReply& out) {
    Json check = selectorHealthJson(search_->health(), search_->levels());
    Json body = Json::object();
    body["matches"] = check["matches"];
    body["complete"] = check["complete"];
    body["level"] = check["level"];
    body["done"] = done_;
    body["text"] = read_;
    body["error"] = error_;
    out = HttpReply::json(jsonText(body));
    return true;
  }

  AppContext& app_;
  std::shared_ptr<SelectorSearch> search_;
  const bool act_;
  const std::string action_;
  const std::string text_;
  AutomationElement element_;
  enum class Pending { none, click, readBack };
  Pending pending_ = Pending::none;
  bool broughtForward_ = false;
  int x_ = 0, y_ = 0;
  Clock::time_point nextTry_{};
  Clock::time_point giveUp_{};
  bool done_ = false;
  std::string read_;
  std::string error_;
};

}  // namespace

std::optional<ElementRect> parseElementRect(const std::string& text) {
  ElementRect r;
  char close = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), " (%d , %d , %d , %d %c%n", &r.left, &r.top, &r.right, &r.bottom, &close, &used) != 5 ||
      close != ')' || static_cast<std::size_t>(used) != text.size())
    return std::nullopt;
  return r;
}

HttpReply playEntry(AppContext& app, const RouteRequest& request) {
  const bool act = readAct(request.field("act"));
  std::optional<std::string> position = request.field("position");
  auto [entry, chain] = entryAt(app, position);
  {
    StateGuard guard(app.state.lock);
    app.state.run_stopped = false;
  }
  SearchEnds ends = searchEnds(app, chain);
  Json text = (*entry)["text"];
  auto search = std::make_shared<SelectorSearch>(app.desktop, selectorLevels((*entry)["element"]),
                                                 std::move(ends.root), std::move(ends.recorded));
  auto replay = std::make_shared<Replay>(app, std::move(search), act, actionOf((*entry)["module"]),
                                         text.is_string() ? text.get<std::string>() : std::string());
  return HttpReply::sliced([replay](HttpReply& out) { return replay->step(out); });
}

}  // namespace rec
