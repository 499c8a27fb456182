// The service's own cost over loopback, on a desktop whose operations cost next to
// nothing: polling /getAppByMouse, the lock while /getClicks answers, /getBot.
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "bench/bench_client.h"
#include "bench/bench_stats.h"
#include "bench/lock_watch.h"
#include "recording/capture_modes.h"
#include "state/app_context.h"
#include "state/list_journal.h"
#include "state/recorder_state.h"
#include "platform/linux/journal_file_linux.h"
#include "service/route_table.h"
#include "app/routes.h"
#include "base/file_bytes.h"
#include "tests/support/bench_desktop.h"
#include "tests/support/capturing_console.h"
#include "tests/support/null_platform.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_http.h"

namespace rec::bench {
namespace {

std::vector<RecordPtr> loadRecords(const std::string& path) {
  const Json list = Json::parse(readFileBytes(path));
  std::vector<RecordPtr> entries;
  for (const auto& entry : list) entries.push_back(std::make_shared<const RecordedEntry>(entry));
  return entries;
}

void expectOk(int status, const char* what) {
  if (status != 200) throw std::runtime_error(std::string(what) + " answered " + std::to_string(status));
}

// Durations in 50 ns steps up to 5 ms, for the p99 of millions of short calls.
class Histogram {
 public:
  void add(std::int64_t ns) {
    const auto bucket = static_cast<std::size_t>(std::min<std::int64_t>(ns / 50, kBuckets - 1));
    ++counts_[bucket];
    ++total_;
    max_ = std::max(max_, ns);
  }
  double quantileUs(double q) const {
    const auto goal = static_cast<std::uint64_t>(q * static_cast<double>(total_));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < kBuckets; ++i)
      if ((seen += counts_[i]) >= goal && seen > 0) return static_cast<double>(i + 1) * 0.05;
    return static_cast<double>(max_) / 1e3;
  }
  double maxUs() const { return static_cast<double>(max_) / 1e3; }
  std::uint64_t total() const { return total_; }

 private:
  static constexpr std::size_t kBuckets = 100000;
  std::vector<std::uint64_t> counts_ = std::vector<std::uint64_t>(kBuckets);
  std::uint64_t total_ = 0;
  std::int64_t max_ = 0;
};

std::int64_t nanosSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

int run(const std::string& inputs, const std::string& records, int scale) {
  const std::string dialog = readFileBytes(inputs + "/dialog.png");
  BenchDesktop desktop(2, {dialog});
  AnsweringPrompt prompt("text");
  DevNullConsole console;
  RecorderState state;
  AppContext app{state, desktop, prompt, console, [](std::chrono::milliseconds) { return std::chrono::steady_clock::now(); }};
  RouteTable routes;
  registerRoutes(routes, app);
  test::TestServer server(routes);
  state.port = std::to_string(server.port());
  BenchClient client(server.port());
  std::string body;
  const auto get = [&](const char* path) { return client.get(path, body); };
  Report report;

  // Element unchanged: a pointer query and a same-element test, then the stored record.
  expectOk(get("/getAppByMouse"), "/getAppByMouse");
  {
    const int polls = 10000 * scale / 10;
    for (int i = 0; i < 200; ++i) expectOk(get("/getAppByMouse"), "/getAppByMouse");
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(polls));
    for (int i = 0; i < polls; ++i) {
      const auto start = Clock::now();
      const auto reply = get("/getAppByMouse");
      samples.push_back(secondsSince(start));
      expectOk(reply, "/getAppByMouse");
    }
    report.add("poll_unchanged_us", spreadOf(samples), 1e6);
  }

  // A new 400 x 300 element at every poll: the whole capture with its thumbnail.
  {
    std::vector<double> samples;
    const int polls = 20 * scale;
    for (int i = 0; i < polls + 5; ++i) {
      desktop.pointAt(i % 2);
      const auto start = Clock::now();
      const auto reply = get("/getAppByMouse");
      if (i >= 5) samples.push_back(secondsSince(start));
      expectOk(reply, "/getAppByMouse");
    }
    report.add("poll_new_element_ms", spreadOf(samples), 1e3);
  }

  // /getClicks of 1,000 entries while the mouse hook thread moves the pointer.
  const std::vector<RecordPtr> list = loadRecords(records);
  {
    StateGuard guard(state.lock);
    state.clicks = list;
    state.elements.assign(list.size(), state.element_control);
  }
  {
    auto& watch = lockWatch();
    watch.watched = state.lock.native_handle();
    std::atomic<bool> moving{true};
    Histogram waits;
    std::thread mover([&] {
      watch.quiet = pthread_self();
      watch.quietSet = true;
      int x = 0;
      while (moving.load(std::memory_order_relaxed)) {
        const auto start = Clock::now();
        on_move(app, x, 231);
        waits.add(nanosSince(start));
        x = (x + 1) % 1920;
        // A move every 10 us: far more often than any pointer reports.
        while (nanosSince(start) < 10000) {
        }
      }
    });
    while (waits.total() < 1000) std::this_thread::yield();
    watch.reset();
    std::vector<double> replies;
    std::size_t bytes = 0;
    for (int i = 0; i < 2 * scale; ++i) {
      const auto start = Clock::now();
      const int status = get("/getClicks");
      replies.push_back(secondsSince(start));
      expectOk(status, "/getClicks");
      bytes = body.size();
    }
    const double longestUs = static_cast<double>(watch.longestNs.load()) / 1e3;
    const auto holdings = watch.holdings.load();
    if (std::getenv("BENCH_DEBUG"))
      for (std::uint64_t i = 0; i < std::min<std::uint64_t>(holdings, LockWatch::kRecent); ++i)
        std::fprintf(stderr, "holding %llu: %.1f us\n", static_cast<unsigned long long>(i), watch.recentNs[i] / 1e3);
    moving = false;
    mover.join();
    watch.watched = nullptr;
    report.add("get_clicks_1000_ms", spreadOf(replies), 1e3);
    report.addValue("get_clicks_1000_bytes", static_cast<double>(bytes));
    report.addValue("lock_longest_holding_us", longestUs);
    report.addValue("lock_holdings_counted", static_cast<double>(holdings));
    report.addValue("on_move_p50_us", waits.quantileUs(0.5));
    report.addValue("on_move_p99_us", waits.quantileUs(0.99));
    report.addValue("on_move_max_us", waits.maxUs());
    report.addValue("on_move_calls", static_cast<double>(waits.total()));
  }

  // A recorded press, under the lock, at two lengths of the list: the holding of each of
  // 1,000 presses in a row of continuous recording, from a list of that length (made of
  // one entry many times, since an entry's content does not enter the append).
  {
    auto& watch = lockWatch();
    expectOk(get("/setRecord"), "/setRecord");
    for (const std::size_t length : {std::size_t{1000}, std::size_t{100000}}) {
      {
        StateGuard guard(state.lock);
        state.clicks.assign(length, list.front());
        state.elements.assign(length, state.element_control);
        state.clicks.shrink_to_fit();
        state.elements.shrink_to_fit();
      }
      std::vector<double> holdings;
      double total = 0;
      watch.watched = state.lock.native_handle();
      for (int i = 0; i < 1000; ++i) {
        watch.reset();
        on_click(app, 100, 231, MouseButton::left, true);
        const double held = static_cast<double>(watch.longestNs.load()) / 1e9;
        holdings.push_back(held);
        total += held;
        on_click(app, 100, 231, MouseButton::left, false);
      }
      watch.watched = nullptr;
      const std::string name = "press_" + std::to_string(length) + "_us";
      char mean[64];
      std::snprintf(mean, sizeof mean, ", \"mean\": %.6g", total / 1000 * 1e6);
      report.add(name, spreadOf(holdings), 1e6, mean);
    }
    StateGuard guard(state.lock);
    state.is_record = false;
  }

  // The whole press (on_click) without the journal and with it, at both lengths: the
  // journal adds the write of the entry's record to the system, made in the press's
  // turn; syncing to the disk is its worker's, once a second.
  {
    expectOk(get("/setRecord"), "/setRecord");
    LinuxJournalFiles files;
    DevNullConsole quiet;
    for (const std::size_t length : {std::size_t{1000}, std::size_t{100000}}) {
      for (const bool journaled : {false, true}) {
        {
          ListTurn turn(state.list_turn);
          StateGuard guard(state.lock);
          state.clicks.assign(length, list.front());
          state.elements.assign(length, state.element_control);
          state.clicks.shrink_to_fit();
          state.elements.shrink_to_fit();
        }
        std::error_code ignored;
        std::filesystem::remove(kJournalName, ignored);
        std::optional<ListJournal> journal;
        if (journaled) {
          journal.emplace(state, files, quiet);
          journal->restore();
        }
        std::vector<double> presses;
        double total = 0;
        for (int i = 0; i < 1000; ++i) {
          const auto start = std::chrono::steady_clock::now();
          on_click(app, 100, 231, MouseButton::left, true);
          const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          presses.push_back(took);
          total += took;
          on_click(app, 100, 231, MouseButton::left, false);
        }
        if (journal) report.addValue("press_journal_record_bytes", static_cast<double>(state.clicks.back()->text().size()));
        journal.reset();
        const std::string name = std::string("press_") + (journaled ? "journal_" : "plain_") + std::to_string(length) + "_us";
        char mean[64];
        std::snprintf(mean, sizeof mean, ", \"mean\": %.6g", total / 1000 * 1e6);
        report.add(name, spreadOf(presses), 1e6, mean);
      }
    }
    StateGuard guard(state.lock);
    state.is_record = false;
  }

  // /getBot of 10,000 entries.
  {
    std::vector<RecordPtr> many;
    while (many.size() < 10000) many.insert(many.end(), list.begin(), list.end());
    many.resize(10000);
    {
      StateGuard guard(state.lock);
      state.clicks = many;
      state.elements.assign(many.size(), state.element_control);
    }
    std::size_t bytes = 0;
    const auto samples = timeRuns(std::max(3, scale), [&] {
      expectOk(get("/getBot"), "/getBot");
      bytes = body.size();
    });
    report.add("get_bot_10000_ms", spreadOf(samples), 1e3);
    report.addValue("get_bot_10000_bytes", static_cast<double>(bytes));
  }
  report.print();
  return 0;
}

}  // namespace
}  // namespace rec::bench

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: service_bench INPUT_DIR RECORDS.json [SCALE]\n");
    return 2;
  }
  try {
    // Captures write their scratch image into the working directory.
    const std::string inputs = std::filesystem::absolute(argv[1]).string();
    const std::string records = std::filesystem::absolute(argv[2]).string();
    const rec::TempFolder dir(rec::TempFolder::asWorkingDirectory);
    return rec::bench::run(inputs, records, argc > 3 ? std::max(1, std::atoi(argv[3])) : 10);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "service_bench: %s\n", e.what());
    return 1;
  }
}
