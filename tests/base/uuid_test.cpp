#include "base/uuid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace rec {
namespace {

// The 60-bit time stamp of a version-1 id, in 100 ns steps since 1582-10-15.
std::uint64_t timestampOf(const std::string& id) {
  const std::uint64_t low = std::stoull(id.substr(0, 8), nullptr, 16);
  const std::uint64_t mid = std::stoull(id.substr(9, 4), nullptr, 16);
  const std::uint64_t high = std::stoull(id.substr(14, 4), nullptr, 16) & 0x0FFF;
  return (high << 48) | (mid << 32) | low;
}

TEST(Uuid, IsACanonicalVersionOneIdWithARandomNode) {
  static const std::regex kForm("[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (int i = 0; i < 100; ++i) {
    const std::string id = getNewId();
    ASSERT_TRUE(std::regex_match(id, kForm)) << id;
    const unsigned firstNodeOctet = std::stoul(id.substr(24, 2), nullptr, 16);
    EXPECT_EQ(firstNodeOctet & 1u, 1u) << id;
  }
}

TEST(Uuid, TimestampCountsFromTheGregorianReform) {
  using namespace std::chrono;
  const std::uint64_t ts = timestampOf(getNewId());
  const auto unixSteps =
      duration_cast<duration<std::int64_t, std::ratio<1, 10'000'000>>>(system_clock::now().time_since_epoch()).count();
  const auto nowSteps = static_cast<std::uint64_t>(unixSteps) + 0x01B21DD213814000ULL;
  const std::uint64_t minute = 600'000'000;
  EXPECT_LT(nowSteps > ts ? nowSteps - ts : ts - nowSteps, minute);
}

// Many calls within one clock tick, from several threads: every id is new, and each
// thread sees its time stamps strictly increase.
TEST(Uuid, NeverRepeatsAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 10000;
  std::vector<std::vector<std::string>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&ids, t] {
      ids[t].reserve(kPerThread);
      for (int i = 0; i < kPerThread; ++i) ids[t].push_back(getNewId());
    });
  }
  for (auto& thread : threads) thread.join();

  std::set<std::string> all;
  for (const auto& list : ids) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      all.insert(list[i]);
      if (i > 0) {
        ASSERT_GT(timestampOf(list[i]), timestampOf(list[i - 1]));
      }
    }
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

}  // namespace
}  // namespace rec
