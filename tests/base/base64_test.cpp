#include "base/base64.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "tests/support/base64_decode.h"

namespace rec {
namespace {

// The tests' decoder goes back the same way, so that what it finds in a thumbnail is
// what was encoded.
TEST(Base64, EncodesTheStandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"}, {std::string("\0\0", 2), "AAA="},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(base64Encode(in), want);
    EXPECT_EQ(base64Decode(want), in) << want;
  }
  EXPECT_THROW(base64Decode("Zm9v\nYmFy"), std::invalid_argument);
}

}  // namespace
}  // namespace rec
