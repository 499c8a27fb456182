// The walk's trace points (RECORDER_TRACE=walk): what one costs while the trace is off,
// as every capture meets a dozen or so of them, and what a traced line costs when on.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_stats.h"
#include "platform/linux/walk_trace.h"

int main(int argc, char** argv) {
  using namespace rec;
  using namespace rec::bench;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 31;
  constexpr int kPoints = 100000;
  const std::string id = ":1.42/org/a11y/atspi/accessible/117";
  volatile int sink = 0;
  auto points = [&] {
    for (int i = 0; i < kPoints; ++i) {
      traceWalk([&] { return "point query at " + id + ": " + id; });
      sink = sink + 1;
    }
  };
  auto bare = [&] {
    for (int i = 0; i < kPoints; ++i) sink = sink + 1;
  };
  setWalkTrace(false);
  const Spread off = spreadOf(timeRuns(runs, points));
  const Spread none = spreadOf(timeRuns(runs, bare));
  // On: the lines go to /dev/null, so that only their making and writing count.
  if (!std::freopen("/dev/null", "w", stderr)) return 1;
  setWalkTrace(true);
  const Spread on = spreadOf(timeRuns(runs < 5 ? runs : 5, points));
  setWalkTrace(false);
  auto per = [](const Spread& s) {
    const double n = kPoints;
    return Spread{s.median / n, s.min / n, s.max / n, s.p99 / n};
  };
  Report report;
  report.add("walk_trace_off_ns", per(off), 1e9);
  report.add("walk_trace_none_ns", per(none), 1e9);
  report.add("walk_trace_on_ns", per(on), 1e9);
  report.print();
  return 0;
}
