// The existence test's retry rules, over scripted read results.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform_error.h"
#include "platform/windows/element_presence.h"

namespace rec {
namespace {

constexpr HRESULT notAvailable = static_cast<HRESULT>(0x80040201L);

enum class Outcome { exists, gone, error };

TEST(ElementPresence, RetriesWithinTheWaitAndTellsGoneFromBroken) {
  struct Case {
    const char* what;
    std::vector<HRESULT> reads;  // the last one repeats
    Outcome outcome;
  };
  const Case cases[] = {
      {"answers at once", {S_OK}, Outcome::exists},
      {"answers after a hiccup", {notAvailable, E_FAIL, S_OK}, Outcome::exists},
      {"its window closed", {notAvailable}, Outcome::gone},
      {"its process ended", {HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)}, Outcome::gone},
      {"disconnected", {RPC_E_DISCONNECTED}, Outcome::gone},
      {"keeps failing otherwise", {E_ACCESSDENIED}, Outcome::error},
  };
  for (const auto& c : cases) {
    std::size_t calls = 0;
    auto read = [&] { return c.reads[std::min(calls++, c.reads.size() - 1)]; };
    const auto ask = [&] {
      return answersWithin(read, std::chrono::milliseconds(40), std::chrono::milliseconds(1), "Read");
    };
    switch (c.outcome) {
      case Outcome::exists: EXPECT_TRUE(ask()) << c.what; break;
      case Outcome::gone: EXPECT_FALSE(ask()) << c.what; break;
      case Outcome::error: EXPECT_THROW((void)ask(), PlatformError) << c.what; break;
    }
    if (c.outcome == Outcome::exists) EXPECT_EQ(calls, c.reads.size()) << c.what;
    else EXPECT_GT(calls, 1u) << c.what << ": asked only once";
  }
}

}  // namespace
}  // namespace rec
