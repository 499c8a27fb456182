// Long requests beside the live view's poll: /getBot and /getClicks of 10,000 and
// 100,000 real-shaped entries (18-level chains, names of 138 characters, 16 KB
// thumbnails: 23 KB of JSON each), and 32 /checkSelector at once over a window of 3,000
// buttons, each timed with the waits of a client that polls /getAppByMouse meanwhile.
// The 100,000 entries are 1,000 distinct ones, each held 100 times: the work per entry
// is the same, the memory is not the benchmark's.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/routes.h"
#include "base/file_bytes.h"
#include "bench/bench_client.h"
#include "bench/bench_stats.h"
#include "capture/capture_record.h"
#include "state/app_context.h"
#include "tests/support/bench_desktop.h"
#include "tests/support/capturing_console.h"
#include "tests/support/null_platform.h"
#include "tests/support/recorder_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_http.h"

namespace rec::bench {
namespace {

// A name of 138 characters, some outside ASCII, as long control names are.
std::string longName(int i, int level) {
  // Appended piece by piece: GCC 12 warns of a false overlap in a chain of string +.
  std::string name = "Auftragspositionen f\xc3\xbcr Kunde ";
  name.append(std::to_string(i)).append(" \xe2\x80\x93 Ebene ").append(std::to_string(level)).append(" ");
  while (name.size() < 138) name.append("Zeile \xc3\xa9 ");
  name.resize(138);
  while ((static_cast<unsigned char>(name.back()) & 0xC0) == 0x80 || static_cast<unsigned char>(name.back()) >= 0xC0)
    name.pop_back();
  return name;
}

Json realShapedEntry(int i) {
  constexpr int kLevels = 18;
  Json selector = "";
  for (int level = kLevels - 1; level >= 0; --level) {
    const bool top = level == 0;
    selector = makeSelectorNode(top ? "Desktop 1" : longName(i, level), top ? "#32769" : std::string("Pane").append(std::to_string(level)),
                                level == kLevels - 1 ? "Button" : "Pane", top ? 0 : 1, std::move(selector));
  }
  Json parent = Json::array();
  for (int level = 1; level < kLevels; ++level) {
    const std::string n = std::to_string(level);
    std::string rect = "(";
    rect.append(n).append(", 20, 400, 300)");
    parent.push_back(makeParentEntry(std::string("id").append(n), std::string("Pane").append(n),
                                     std::to_string(1000 + level), longName(i, level), rect, "Pane"));
  }
  std::string thumbnail(16 * 1024, 'A');
  for (std::size_t k = 0; k < thumbnail.size(); ++k)
    thumbnail[k] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(k * 7 + static_cast<std::size_t>(i)) % 64];
  Json control = makeControlInfo("button" + std::to_string(i), "Button", std::to_string(5000 + i), longName(i, kLevels),
                                 "(120, 200, 230, 222)", thumbnail);
  Json app = makeAppInfo("Window \"" + longName(i, 1) + "\"", longName(i, 1), "orders.exe", "C:\\Apps\\orders.exe",
                         "OrdersForm", 4242);
  char id[40];
  std::snprintf(id, sizeof id, "%08x-1111-1222-8333-444444444444", i);
  Json record = makeCaptureRecord(std::move(control), std::move(app), std::move(parent), makePosition(150, 210), id,
                                  std::move(selector));
  record["module"] = makeActionTag("Click");
  return record;
}

// Polls /getAppByMouse on a connection of its own, a poll every millisecond, until
// stopped; the waits in seconds.
class Poller {
 public:
  explicit Poller(std::uint16_t port)
      : thread_([this, port] {
          BenchClient client(port);
          std::string body;
          while (!stop_) {
            const auto start = Clock::now();
            if (client.get("/getAppByMouse", body) != 200) throw std::runtime_error("a poll failed");
            waits_.push_back(secondsSince(start));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  std::vector<double> stop() {
    stop_ = true;
    thread_.join();
    return std::move(waits_);
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<double> waits_;
  std::thread thread_;
};

void listRows(Report& report, const std::string& dialog) {
  BenchDesktop desktop(2, {dialog});
  AnsweringPrompt prompt("text");
  DevNullConsole console;
  RecorderState state;
  AppContext app{state, desktop, prompt, console,
                 [](std::chrono::milliseconds) { return std::chrono::steady_clock::now(); }};
  RouteTable routes;
  registerRoutes(routes, app);
  test::TestServer server(routes);
  state.port = std::to_string(server.port());
  BenchClient client(server.port());
  std::string body;
  if (client.get("/getAppByMouse", body) != 200) throw std::runtime_error("no capture");

  std::vector<RecordPtr> distinct;
  std::size_t entryBytes = 0;
  for (int i = 0; i < 1000; ++i) {
    distinct.push_back(std::make_shared<const RecordedEntry>(realShapedEntry(i)));
    entryBytes += distinct.back()->text().size();
  }
  report.addValue("real_entry_bytes", static_cast<double>(entryBytes) / 1000);
  for (const int count : {10000, 100000}) {
    {
      StateGuard guard(state.lock);
      state.clicks.clear();
      for (int i = 0; i < count; ++i) state.clicks.push_back(distinct[static_cast<std::size_t>(i) % distinct.size()]);
      state.elements.assign(state.clicks.size(), state.element_control);
    }
    for (const char* route : {"/getBot", "/getClicks"}) {
      const int runs = count == 10000 ? 5 : 2;
      std::vector<double> took, waits;
      std::size_t size = 0;
      for (int r = 0; r < runs; ++r) {
        Poller poller(server.port());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto start = Clock::now();
        std::string ends;
        if (client.getDropping(route, size, ends) != 200) throw std::runtime_error(std::string(route) + " failed");
        took.push_back(secondsSince(start));
        const auto polled = poller.stop();
        waits.insert(waits.end(), polled.begin(), polled.end());
      }
      const std::string name = std::string(route == std::string("/getBot") ? "get_bot_" : "get_clicks_") +
                               std::to_string(count);
      report.add(name + "_ms", spreadOf(took), 1e3);
      report.addValue(name + "_bytes", static_cast<double>(size));
      report.add(name + "_poll_ms", spreadOf(waits), 1e3);
      report.addValue(name + "_polls", static_cast<double>(waits.size()));
    }
  }
}

// 32 checks at once over a window of 3,000 buttons, each desktop call 5 us (about what
// one check alone costs over AT-SPI: 47 ms), beside the poll.
void checkRows(Report& report) {
  RecorderFixture f;
  const NodeId window = f.desktop.add(f.desktop.root(), selectorSpec("Orders", "OrdersForm", "Window"));
  std::vector<NodeId> buttons;
  for (int i = 0; i < 3000; ++i)
    buttons.push_back(f.desktop.add(window, selectorSpec("Button " + std::to_string(i), "Button", "Button")));
  f.desktop.pointAt(buttons[1500]);
  f.startDesktop();
  f.call("/getAppByMouse");
  f.call("/setClick");
  f.mouse.press();
  if (!f.mouse.drain()) throw std::runtime_error("the mouse hook did not deliver");
  f.desktop.setCallObserver([](DesktopOp, const std::string&) {
    const auto until = Clock::now() + std::chrono::microseconds(5);
    while (Clock::now() < until) {
    }
  });
  test::TestServer& server = f.serve();
  {
    test::HttpClient one(server.port());
    const auto start = Clock::now();
    one.post("/checkSelector", "position=0");
    report.addValue("check_3000_alone_ms", secondsSince(start) * 1e3);
  }
  std::vector<double> waits;
  std::vector<double> took;
  for (int round = 0; round < 3; ++round) {
    Poller poller(server.port());
    std::vector<std::thread> checks;
    const auto start = Clock::now();
    for (int i = 0; i < 32; ++i) {
      checks.emplace_back([&] {
        test::HttpClient client(server.port());
        if (client.post("/checkSelector", "position=0").status != 200) std::fprintf(stderr, "a check failed\n");
      });
    }
    for (auto& t : checks) t.join();
    took.push_back(secondsSince(start));
    const auto polled = poller.stop();
    waits.insert(waits.end(), polled.begin(), polled.end());
  }
  f.desktop.setCallObserver(nullptr);
  report.add("checks_32_ms", spreadOf(took), 1e3);
  report.add("checks_32_poll_ms", spreadOf(waits), 1e3);
}

}  // namespace
}  // namespace rec::bench

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: long_request_bench INPUT_DIR\n");
    return 2;
  }
  try {
    const std::string dialog = rec::readFileBytes(std::filesystem::absolute(argv[1]).string() + "/dialog.png");
    const rec::TempFolder dir(rec::TempFolder::asWorkingDirectory);
    rec::bench::Report report;
    rec::bench::checkRows(report);
    rec::bench::listRows(report, dialog);
    report.print();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "long_request_bench: %s\n", e.what());
    return 1;
  }
}
