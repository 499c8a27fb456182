#pragma once
// The route table on a fresh recorder state, with a desktop that refuses every call (the
// pointer query included), a prompt that always cancels and a console that keeps its
// lines. Requests go straight to RouteTable::dispatch; no socket is involved, and the
// working directory is left alone. For routes that work on the list; a test that needs a
// desktop uses RecorderFixture.
//
//   RouteHarness h;
//   h.append(entry("Click", WindowSpec{}, "OK"));
//   HttpReply r = h.call("/changeText", {{"position", "0"}, {"text", ""}, {"newText", std::nullopt}});
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/routes.h"
#include "service/route_table.h"
#include "state/app_context.h"
#include "state/recorder_state.h"
#include "tests/support/capturing_console.h"
#include "tests/support/form_request.h"
#include "tests/support/null_platform.h"
#include "tests/support/sample_entries.h"

namespace rec {

struct RouteHarness {
  RecorderState state;
  NullDesktop desktop{NullDesktop::refusePointer};
  CancellingPrompt prompt;
  CapturingConsole console;
  AppContext app{state, desktop, prompt, console, [](std::chrono::milliseconds) { return std::chrono::steady_clock::now(); }};
  RouteTable table;

  RouteHarness() { registerRoutes(table, app); }

  HttpReply call(const std::string& path, const RequestFields& fields = {},
                 const std::string& method = "POST") {
    HttpReply reply = RouteTable::finishReply(table.dispatch(formRequest(path, fields, method)));
    reply.joinPieces();
    return reply;
  }

  // Appends an entry and a chain of its own, as a recorded press does.
  void append(Json entry) {
    ListTurn turn(state.list_turn);
    appendEntry(state, std::make_shared<const RecordedEntry>(std::move(entry), state.next_serial++),
                std::make_shared<const std::vector<AutomationElement>>());
  }

  std::vector<RecordPtr> clicks() {
    StateGuard guard(state.lock);
    return state.clicks;
  }
  std::vector<ElementChain> elements() {
    StateGuard guard(state.lock);
    return state.elements;
  }
};

}  // namespace rec
