// The cost of one selector check on the scripted desktop with 10,000 elements, and how
// long a poll of the element under the pointer waits while the page checks 100 entries.
//
//   selector_bench [RUNS]
//
// Prints one JSON object of figures.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "recording/selector_check.h"
#include "tests/support/recorder_fixture.h"

namespace rec {
namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
  double p50 = 0, p95 = 0, min = 0, max = 0;
};

Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  Stats s;
  if (v.empty()) return s;
  s.p50 = v[v.size() / 2];
  s.p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
  s.min = v.front();
  s.max = v.back();
  return s;
}

std::string statsJson(const char* key, const Stats& s) {
  char text[256];
  std::snprintf(text, sizeof text, "\"%s\": {\"p50\": %.4f, \"p95\": %.4f, \"min\": %.4f, \"max\": %.4f}", key, s.p50,
                s.p95, s.min, s.max);
  return text;
}

ElementSpec spec(std::string name, std::string cls, std::string type) {
  ElementSpec e = selectorSpec(std::move(name), std::move(cls), std::move(type));
  e.imageWidth = 8;
  e.imageHeight = 8;
  return e;
}

// 10 windows of 10 panes of 100 controls (10,110 elements): a check compares the
// children of each matched element only. `flat`: one window of 10,000 controls, where a
// check compares every one of them.
std::vector<NodeId> buildTree(ScriptedDesktop& d, bool flat, int fields = 10000) {
  std::vector<NodeId> targets;
  if (flat) {
    NodeId w = d.add(d.root(), spec("Orders", "OrdersForm", "Window"));
    for (int i = 0; i < fields; ++i) targets.push_back(d.add(w, spec("Field " + std::to_string(i), "Edit", "Edit")));
    return targets;
  }
  for (int w = 0; w < 10; ++w) {
    NodeId win = d.add(d.root(), spec("Window " + std::to_string(w), "Form", "Window"));
    for (int p = 0; p < 10; ++p) {
      NodeId pane = d.add(win, spec("Pane " + std::to_string(p), "Pane", "Pane"));
      for (int c = 0; c < 100; ++c) targets.push_back(d.add(pane, spec("Field " + std::to_string(c), "Edit", "Edit")));
    }
  }
  return targets;
}

Stats oneCheck(bool flat, int runs, std::size_t& visited) {
  RecorderFixture f;
  std::vector<NodeId> targets = buildTree(f.desktop, flat);
  // A capture makes the selector, as the route would check it.
  f.desktop.pointAt(targets.back());
  f.startDesktop();
  const Json element = f.current()["element"];
  const ElementChain chain = f.currentChain();
  std::vector<double> took;
  for (int i = 0; i < runs; ++i) {
    f.desktop.clearCalls();  // the scripted desktop's call log is not the check's cost
    const auto started = Clock::now();
    SelectorHealth health = selectorHealth(f.desktop, element, chain);
    took.push_back(ms(Clock::now() - started));
    visited = health.visited;
  }
  return stats(took);
}

// The page's "Check all" over 100 entries of a flat tree through the real service, while
// another connection polls /getAppByMouse as the live panel does. `callCost`: each desktop
// call takes that long (an accessibility round trip), so that one check outlasts a slice.
struct PageFigures {
  Stats poll;
  Stats check;
  double total = 0;
};

PageFigures pageOfEntries(int fields, std::chrono::microseconds callCost) {
  RecorderFixture f;
  std::vector<NodeId> targets = buildTree(f.desktop, true, fields);
  f.desktop.pointAt(targets[0]);
  f.startDesktop();
  for (int i = 0; i < 100; ++i) {
    f.desktop.pointAt(targets[static_cast<std::size_t>(i) * targets.size() / 100]);
    f.call("/getAppByMouse");
    f.call("/setClick");
    f.mouse.press();
    if (!f.mouse.drain()) throw std::runtime_error("the mouse hook did not deliver");
  }
  if (callCost.count() > 0) {
    f.desktop.setCallObserver([callCost](DesktopOp, const std::string&) {
      const auto until = Clock::now() + callCost;
      while (Clock::now() < until) {
      }
    });
  }
  test::TestServer& server = f.serve();
  std::atomic<bool> done{false};
  std::vector<double> polls;
  std::thread poller([&] {
    test::HttpClient client(server.port());
    while (!done) {
      const auto started = Clock::now();
      client.post("/getAppByMouse", "");
      polls.push_back(ms(Clock::now() - started));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<double> checks;
  const auto all = Clock::now();
  for (int i = 0; i < 100; ++i) {
    f.desktop.clearCalls();
    const auto started = Clock::now();
    server.post("/checkSelector", "position=" + std::to_string(i));
    checks.push_back(ms(Clock::now() - started));
  }
  PageFigures out;
  out.total = ms(Clock::now() - all);
  done = true;
  poller.join();
  f.desktop.setCallObserver(nullptr);
  out.poll = stats(polls);
  out.check = stats(checks);
  return out;
}

}  // namespace
}  // namespace rec

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 51;
  std::size_t nestedVisited = 0, flatVisited = 0;
  const rec::Stats nested = rec::oneCheck(false, runs, nestedVisited);
  const rec::Stats flat = rec::oneCheck(true, std::max(5, runs / 5), flatVisited);
  const rec::PageFigures page = rec::pageOfEntries(10000, std::chrono::microseconds(0));
  const rec::PageFigures slow = rec::pageOfEntries(2000, std::chrono::microseconds(50));
  std::printf("{%s, \"check_nested_visited\": %zu, %s, \"check_flat_visited\": %zu, %s, %s, \"page_total_ms\": %.1f, "
              "%s, %s, \"slow_page_total_ms\": %.1f}\n",
              rec::statsJson("check_nested_ms", nested).c_str(), nestedVisited,
              rec::statsJson("check_flat_ms", flat).c_str(), flatVisited,
              rec::statsJson("page_poll_ms", page.poll).c_str(), rec::statsJson("page_check_ms", page.check).c_str(),
              page.total, rec::statsJson("slow_page_poll_ms", slow.poll).c_str(),
              rec::statsJson("slow_page_check_ms", slow.check).c_str(), slow.total);
  return 0;
}
