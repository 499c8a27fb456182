// JSON text of the recorded list: the list the reference timed, read once, then written
// as /getClicks writes it.
#include <cstdlib>

#include "base/file_bytes.h"
#include "bench/bench_stats.h"
#include "recording/record_list_text.h"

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
    std::vector<RecordPtr> entries;
    for (const auto& entry : list) entries.push_back(std::make_shared<const RecordedEntry>(entry));
    std::size_t bytes = 0;
    const auto samples = timeRuns(runs, [&] { bytes = recordListText(entries).size(); });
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
