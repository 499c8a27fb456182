// The existence test's retry rules, over scripted read results.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform_error.h"
#include "platform/windows/element_presence.h"
#include "platform/windows/win_error.h"

namespace rec {
namespace {

constexpr HRESULT notAvailable = static_cast<HRESULT>(0x80040201L);
constexpr HRESULT timedOut = static_cast<HRESULT>(0x80131505L);

enum class Outcome { exists, gone, error };

TEST(ElementPresence, RetriesWithinTheWaitAndTellsGoneFromBroken) {
  struct Case {
    const char* what;
    std::vector<HRESULT> reads;  // the last one repeats
    Outcome outcome;
    bool askedOnce;
  };
  const Case cases[] = {
      {"answers at once", {S_OK}, Outcome::exists, true},
      {"answers after a hiccup", {notAvailable, E_FAIL, S_OK}, Outcome::exists, false},
      {"its window closed", {notAvailable}, Outcome::gone, false},
      {"its process ended", {HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)}, Outcome::gone, false},
      {"the call failed with its server", {HRESULT_FROM_WIN32(RPC_S_CALL_FAILED)}, Outcome::gone, false},
      {"disconnected", {RPC_E_DISCONNECTED}, Outcome::gone, false},
      {"its window handle is stale", {HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE)}, Outcome::gone, false},
      {"its application hangs", {timedOut}, Outcome::gone, true},
      {"keeps failing otherwise", {E_ACCESSDENIED}, Outcome::error, false},
      {"not supported", {static_cast<HRESULT>(0x80040204L)}, Outcome::error, false},
  };
  const auto wait = std::chrono::milliseconds(40);
  for (const auto& c : cases) {
    std::size_t calls = 0;
    std::vector<std::chrono::milliseconds> left;
    auto read = [&](std::chrono::milliseconds remaining) {
      left.push_back(remaining);
      return c.reads[std::min(calls++, c.reads.size() - 1)];
    };
    const auto ask = [&] { return answersWithin(read, wait, std::chrono::milliseconds(1), "Read"); };
    switch (c.outcome) {
      case Outcome::exists: EXPECT_TRUE(ask()) << c.what; break;
      case Outcome::gone: EXPECT_FALSE(ask()) << c.what; break;
      case Outcome::error:
        try {
          (void)ask();
          ADD_FAILURE() << c.what << ": no error";
        } catch (const PlatformError& e) {
          EXPECT_EQ(std::string(e.what()), hresultText("Read", c.reads.back())) << c.what;
        }
        break;
    }
    if (c.askedOnce) EXPECT_EQ(calls, 1u) << c.what;
    else if (c.outcome == Outcome::exists) EXPECT_EQ(calls, c.reads.size()) << c.what;
    else EXPECT_GT(calls, 1u) << c.what << ": asked only once";
    // No read may wait past the check's own end.
    for (std::size_t i = 0; i < left.size(); ++i) {
      EXPECT_LE(left[i], wait) << c.what;
      EXPECT_GE(left[i].count(), 1) << c.what;
      if (i > 0) {
        EXPECT_LE(left[i], left[i - 1]) << c.what;
      }
    }
  }
}

TEST(ElementPresence, KnowsEveryCodeOfAGoneElement) {
  for (const HRESULT gone : {notAvailable, RPC_E_DISCONNECTED, CO_E_OBJNOTCONNECTED, RPC_E_SERVER_DIED,
                             RPC_E_SERVER_DIED_DNE, HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE),
                             HRESULT_FROM_WIN32(RPC_S_CALL_FAILED), HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE),
                             HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE)})
    EXPECT_TRUE(isVanishedElement(gone)) << std::hex << gone;
  for (const HRESULT other : {E_FAIL, E_ACCESSDENIED, E_INVALIDARG, timedOut, S_OK})
    EXPECT_FALSE(isVanishedElement(other)) << std::hex << other;
  EXPECT_TRUE(isTimedOut(timedOut));
  EXPECT_TRUE(isTimedOut(HRESULT_FROM_WIN32(ERROR_TIMEOUT)));
  EXPECT_FALSE(isTimedOut(notAvailable));
}

}  // namespace
}  // namespace rec
