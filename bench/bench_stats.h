#pragma once
// Timing helpers shared by the benchmark programs: medians with their spread, printed as
// one JSON object per program so that scripts/bench can assemble the table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace rec::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Spread {
  double median = 0, min = 0, max = 0, p99 = 0;
};

inline double quantile(std::vector<double> sorted, double q) {
  if (sorted.empty()) return 0;
  std::sort(sorted.begin(), sorted.end());
  const auto index = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

inline Spread spreadOf(std::vector<double> samples) {
  Spread s;
  if (samples.empty()) return s;
  std::sort(samples.begin(), samples.end());
  s.min = samples.front();
  s.max = samples.back();
  s.median = quantile(samples, 0.5);
  s.p99 = quantile(samples, 0.99);
  return s;
}

// Runs `work` once to warm up, then `runs` times; samples are in seconds.
template <class F>
std::vector<double> timeRuns(int runs, F&& work) {
  work();
  std::vector<double> samples;
  samples.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    samples.push_back(secondsSince(start));
  }
  return samples;
}

// Collects "name": {...} members and prints them as one JSON object.
class Report {
 public:
  void add(const std::string& name, const Spread& s, double scale, const char* extra = "") {
    char buf[512];
    std::snprintf(buf, sizeof buf, "\"%s\": {\"median\": %.6g, \"min\": %.6g, \"max\": %.6g, \"p99\": %.6g%s}",
                  name.c_str(), s.median * scale, s.min * scale, s.max * scale, s.p99 * scale, extra);
    members_.push_back(buf);
  }
  void addValue(const std::string& name, double value) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "\"%s\": %.6g", name.c_str(), value);
    members_.push_back(buf);
  }
  void print() const {
    std::printf("{");
    for (std::size_t i = 0; i < members_.size(); ++i) std::printf("%s\n  %s", i ? "," : "", members_[i].c_str());
    std::printf("\n}\n");
  }

 private:
  std::vector<std::string> members_;
};

}  // namespace rec::bench
