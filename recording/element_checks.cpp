#include "recording/element_checks.h"

#include <chrono>
#include <stdexcept>

#include "recording/entry_position.h"

namespace rec {
namespace {

// The chain of the entry at the request's position, taken in one holding; the desktop
// calls on it follow without the lock.
ElementChain chainAt(AppContext& app, const RouteRequest& request) {
  std::optional<std::string> position = request.field("position");
  StateGuard guard(app.state.lock);
  return app.state.elements[resolveEntryPosition(position, app.state.elements.size())];
}

}  // namespace

HttpReply markObject(AppContext& app, const RouteRequest& request) {
  ElementChain chain = chainAt(app, request);
  if (!chain || chain->size() < 2)
    throw std::runtime_error("the entry has no recorded element");
  bool focused = app.desktop.focusElement((*chain)[chain->size() - 2]);
  app.console.line(focused ? "True" : "False");
  if (focused) {
    app.sleep(std::chrono::seconds(1));
    app.desktop.drawOutline(chain->front());
  }
  return HttpReply::empty();
}

HttpReply checkObject(AppContext& app, const RouteRequest& request) {
  ElementChain chain = chainAt(app, request);
  if (!chain || chain->empty()) throw std::runtime_error("the entry has no recorded element");
  return HttpReply::json(app.desktop.elementExists(chain->front()) ? "true" : "false");
}

}  // namespace rec
