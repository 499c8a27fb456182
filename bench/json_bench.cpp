// The JSON writer on the recorded list that the reference timed: read once, then written
// from its value trees, as each capture's record is written once when it is installed
// (the list's replies copy those texts and write nothing again).
#include <cstdlib>

#include "base/file_bytes.h"
#include "bench/bench_stats.h"
#include "base/json_text.h"

int main(int argc, char** argv) {
  using namespace rec;
  using namespace rec::bench;
  if (argc < 2) {
    std::fprintf(stderr, "usage: json_bench RECORDS.json [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 31;
  try {
    const Json list = Json::parse(readFileBytes(argv[1]));
    std::size_t bytes = 0;
    // Each entry written into one buffer whose room is kept, as a capture's record is
    // written into the capture's own buffer.
    std::string out;
    const auto samples = timeRuns(runs, [&] {
      bytes = 0;
      for (const auto& entry : list) {
        out.clear();
        appendJsonText(out, entry);
        bytes += out.size();
      }
    });
    Spread s = spreadOf(samples);
    const double b = static_cast<double>(bytes);
    Spread rate{b / s.median / 1e6, b / s.max / 1e6, b / s.min / 1e6, b / s.p99 / 1e6};
    Report report;
    report.addValue("json_list_bytes", b);
    report.add("json_list_ms", s, 1e3);
    report.add("json_list_mb_per_s", rate, 1);
    report.print();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "json_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
