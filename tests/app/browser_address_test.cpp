#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "app/startup.h"

namespace rec {
namespace {

// Local time is the zone's: pin it to UTC for the table, then put the old one back.
class BrowserAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved = tz;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved) {
      ::setenv("TZ", saved->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  std::optional<std::string> saved;
};

TEST_F(BrowserAddressTest, TimeStampFormat) {
  const std::pair<long long, const char*> cases[] = {
      {1715936607045120LL, "2024-05-17 09:03:27.045120"},
      {1715936607000000LL, "2024-05-17 09:03:27"},         // no fraction when it is zero
      {1715936607000001LL, "2024-05-17 09:03:27.000001"},
      {946684799999999LL, "1999-12-31 23:59:59.999999"},
      {951782400000000LL, "2000-02-29 00:00:00"},
      {0LL, "1970-01-01 00:00:00"},
      {-1LL, "1969-12-31 23:59:59.999999"},
  };
  for (const auto& [micros, stamp] : cases) {
    EXPECT_EQ(browserAddress("5002", micros), std::string("http://127.0.0.1:5002?_=") + stamp) << micros;
  }
  EXPECT_EQ(browserAddress("05010", 0), "http://127.0.0.1:05010?_=1970-01-01 00:00:00");
}

TEST_F(BrowserAddressTest, UsesTheLocalZone) {
  ::setenv("TZ", "CET-1", 1);  // one hour east of UTC, no summer time
  ::tzset();
  EXPECT_EQ(browserAddress("1", 1715936607000000LL), "http://127.0.0.1:1?_=2024-05-17 10:03:27");
}

TEST(PortNumber, IsTheWholeNumberTheTextDenotes) {
  const std::pair<const char*, int> cases[] = {  // 0: no port
      {"5002", 5002},   {"005016", 5016}, {"+5017", 5017}, {"+005018", 5018}, {"0000000000000000000065535", 65535},
      {"1", 1},         {"65535", 65535}, {"65536", 0},    {"99999999999999999999", 0},
      {"0", 0},         {"000", 0},       {"+0", 0},       {"", 0},            {"+", 0},
      {"++5002", 0},    {"-5002", 0},     {"-0", 0},       {"5002 ", 0},       {" 5002", 0},
      {"50 02", 0},     {"0x10", 0},      {"5002.0", 0},   {"5e3", 0},         {"ï¼", 0},
  };
  for (const auto& [text, port] : cases) {
    const std::optional<std::uint16_t> number = portNumber(text);
    EXPECT_EQ(number.value_or(0), port) << text;
  }
}

}  // namespace
}  // namespace rec
