#include <gtest/gtest.h>

#include "base/json_text.h"
#include "base/utf8.h"

namespace rec {
namespace {

TEST(Utf8, RoundTripsValidText) {
  const std::string texts[] = {"", "plain", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80x",
                               std::string("a\0b", 3)};
  for (const auto& t : texts) EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(t)), t);
  EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
}

TEST(Utf8, LoneSurrogatesBecomeReplacementCharacter) {
  EXPECT_EQ(utf16ToUtf8(std::u16string{0xD800}), "\xEF\xBF\xBD");
  EXPECT_EQ(utf16ToUtf8(std::u16string{0xDC00, u'a'}), "\xEF\xBF\xBD" "a");
  EXPECT_EQ(utf16ToUtf8(std::u16string{0xD83D, 0xD83D, 0xDE00}), "\xEF\xBF\xBD\xF0\x9F\x98\x80");
}

// The converter, the sanitizer and the JSON writer must call the same bytes invalid.
TEST(Utf8, AllThreeAgreeOnInvalidBytes) {
  const std::string inputs[] = {"\xFF", "a\x80z", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                "\xE2\x82\xAC\xE2\x82", "\xF0\x9F\x98"};
  for (const auto& in : inputs) {
    const std::string clean = sanitizeUtf8(in);
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(in)), clean);
    EXPECT_EQ(jsonText(in), jsonText(clean));
    EXPECT_EQ(sanitizeUtf8(clean), clean);
  }
  EXPECT_EQ(sanitizeUtf8("ok\xFFok"), "ok\xEF\xBF\xBDok");
}

}  // namespace
}  // namespace rec
