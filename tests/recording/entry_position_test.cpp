#include "recording/entry_position.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace rec {
namespace {

enum class Outcome { index, notANumber, outside, missing };

struct Case {
  std::optional<std::string> field;
  std::size_t size;
  Outcome outcome;
  std::size_t index = 0;
};

TEST(EntryPosition, ResolvesOrRejectsEveryForm) {
  const Case cases[] = {
      {"0", 3, Outcome::index, 0},
      {"2", 3, Outcome::index, 2},
      {"-1", 3, Outcome::index, 2},
      {"-3", 3, Outcome::index, 0},  // minus the length: the first entry
      {"-0", 3, Outcome::index, 0},
      {"+1", 3, Outcome::index, 1},
      {" 2 ", 3, Outcome::index, 2},
      {"\t\r\n1\n", 3, Outcome::index, 1},
      {"007", 8, Outcome::index, 7},
      {"3", 3, Outcome::outside},
      {"-4", 3, Outcome::outside},
      {"0", 0, Outcome::outside},
      {"-0", 0, Outcome::outside},
      {"99999999999999999999999999999999", 3, Outcome::outside},
      {"-99999999999999999999999999999999", 3, Outcome::outside},
      {"18446744073709551616", 3, Outcome::outside},  // 2^64
      {"1.0", 3, Outcome::notANumber},
      {"abc", 3, Outcome::notANumber},
      {"0x1", 3, Outcome::notANumber},
      {"1 2", 3, Outcome::notANumber},
      {"1e2", 3, Outcome::notANumber},
      {"", 3, Outcome::notANumber},
      {"   ", 3, Outcome::notANumber},
      {"+", 3, Outcome::notANumber},
      {"--1", 3, Outcome::notANumber},
      {"+-1", 3, Outcome::notANumber},
      {"- 1", 3, Outcome::notANumber},
      {"\v1", 3, Outcome::notANumber},  // only space, tab, CR and LF count as blanks
      {"\xd9\xa3", 9, Outcome::notANumber},  // a non-ASCII digit
      {"999999999999999999999999x", 3, Outcome::notANumber},  // checked past the overflow
      {std::nullopt, 3, Outcome::missing},
  };
  for (const auto& c : cases) {
    const std::string label = c.field ? "'" + *c.field + "' of " + std::to_string(c.size) : "absent";
    switch (c.outcome) {
      case Outcome::index:
        EXPECT_EQ(resolveEntryPosition(c.field, c.size), c.index) << label;
        break;
      case Outcome::outside:
        EXPECT_THROW((void)resolveEntryPosition(c.field, c.size), std::out_of_range) << label;
        break;
      case Outcome::notANumber:
      case Outcome::missing:
        EXPECT_THROW((void)resolveEntryPosition(c.field, c.size), std::invalid_argument) << label;
        break;
    }
  }
}

TEST(EntryPosition, FailuresSayWhatWasWrong) {
  const struct {
    std::optional<std::string> field;
    const char* text;
  } cases[] = {
      {"7", "position 7 is outside the list of 3 entries"},
      {" -9 ", "position -9 is outside the list of 3 entries"},
      {"abc", "position 'abc' is not a whole number"},
      {std::string("4\0" "x", 3), "position '4\\x00x' is not a whole number"},
      {"\t1\r2 ", "position '\\x091\\x0d2 ' is not a whole number"},
      {"\xFF", "position '\xEF\xBF\xBD' is not a whole number"},
      {std::nullopt, "position is missing"},
  };
  for (const auto& c : cases) {
    try {
      (void)resolveEntryPosition(c.field, 3);
      ADD_FAILURE() << c.text;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

}  // namespace
}  // namespace rec
