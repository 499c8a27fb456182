#include "recording/element_checks.h"

#include <chrono>
#include <memory>
#include <stdexcept>

#include "recording/entry_position.h"
#include "recording/selector_check.h"

namespace rec {
namespace {

ElementChain chainAt(AppContext& app, const RouteRequest& request) {
  return entryAt(app, request.field("position")).chain;
}

// An entry brought back from the journal: its element is not known, as if it were gone.
bool restored(const ElementChain& chain) { return chain == restoredChain(); }

// The desktop root, for a selector resolved afresh: the current capture's, or the top of
// what lies under the pointer now.
AutomationElement desktopRoot(AppContext& app) {
  ElementChain current;
  {
    StateGuard guard(app.state.lock);
    current = app.state.element_control;
  }
  if (current && !current->empty() && current->back()) return current->back();
  AutomationElement element = app.desktop.elementUnderPointer();
  if (!element) throw std::runtime_error("the desktop root is not known: nothing is under the pointer");
  for (AutomationElement parent; (parent = app.desktop.parentElement(element));) element = std::move(parent);
  return element;
}

}  // namespace

EntryAt entryAt(AppContext& app, const std::optional<std::string>& position) {
  StateGuard guard(app.state.lock);
  const std::size_t at = resolveEntryPosition(position, app.state.elements.size());
  return {app.state.clicks[at], app.state.elements[at]};
}

SearchEnds searchEnds(AppContext& app, const ElementChain& chain) {
  if (restored(chain)) return {desktopRoot(app), nullptr};
  if (!chain || chain->empty()) throw std::runtime_error("the entry has no recorded element");
  return {chain->back(), chain->front()};
}

HttpReply markObject(AppContext& app, const RouteRequest& request) {
  ElementChain chain = chainAt(app, request);
  if (restored(chain)) {
    app.console.line("False");
    return HttpReply::empty();
  }
  if (!chain || chain->size() < 2)
    throw std::runtime_error("the entry has no recorded element");
  bool focused = app.desktop.focusElement((*chain)[chain->size() - 2]);
  app.console.line(focused ? "True" : "False");
  if (!focused) return HttpReply::empty();
  // The second's wait holds up no other request: the outline is a slice after it.
  const auto outlineAt = app.waitEnd(std::chrono::seconds(1));
  return HttpReply::sliced([&app, chain = std::move(chain), outlineAt](HttpReply& out) {
    if (std::chrono::steady_clock::now() < outlineAt) {
      out.notBefore = outlineAt;
      return false;
    }
    app.desktop.drawOutline(chain->front());
    out = HttpReply::empty();
    return true;
  });
}

HttpReply checkObject(AppContext& app, const RouteRequest& request) {
  ElementChain chain = chainAt(app, request);
  if (restored(chain)) return HttpReply::json("false");
  if (!chain || chain->empty()) throw std::runtime_error("the entry has no recorded element");
  return HttpReply::json(app.desktop.elementExists(chain->front()) ? "true" : "false");
}

HttpReply getItemName(AppContext& app, const RouteRequest& request) {
  const EntryAt at = entryAt(app, request.field("position"));
  if (restored(at.chain) || !at.chain || at.chain->empty()) throw std::runtime_error("the entry's element is not known");
  Json reply = Json::object();
  reply["id"] = (*at.entry)["id"];
  reply["name"] = app.desktop.shownItem(at.chain->front());
  return HttpReply::json(jsonText(reply));
}

HttpReply checkSelector(AppContext& app, const RouteRequest& request) {
  std::optional<std::string> position = request.field("position");
  RecordPtr entry;
  ElementChain chain;
  Json element;
  Json id;
  if (position) {
    EntryAt at = entryAt(app, position);
    entry = std::move(at.entry);
    chain = std::move(at.chain);
  } else {
    StateGuard guard(app.state.lock);
    const Json& current = app.state.status_.value();
    if (current.contains("element")) element = current["element"];
    if (current.contains("id")) id = current["id"];
    chain = app.state.element_control;
  }
  if (entry) {
    element = (*entry)["element"];
    id = (*entry)["id"];
  }
  SearchEnds ends = searchEnds(app, chain);
  auto search = std::make_shared<SelectorSearch>(app.desktop, selectorLevels(element), std::move(ends.root),
                                                 std::move(ends.recorded));
  return HttpReply::sliced([search, id = std::move(id)](HttpReply& out) {
    if (!search->step(kSelectorCheckSlice)) return false;
    Json health = selectorHealthJson(search->health(), search->levels());
    // Which capture the figures are of: the page's pointer may have moved on meanwhile.
    health["id"] = id;
    out = HttpReply::json(jsonText(health));
    return true;
  });
}

}  // namespace rec
