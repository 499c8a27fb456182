// Arbitrary bytes as a string value and as a key: the text is ASCII, parses back, and
// reads as the input with invalid UTF-8 replaced by U+FFFD.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/json_text.h"
#include "base/utf8.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool validUtf8ForNlohmann(const std::string& s) {
  try {
    (void)nlohmann::json(s).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string clean = rec::sanitizeUtf8(input);

  const std::string text = rec::jsonText(rec::Json(input));
  for (unsigned char c : text) check(c >= 0x20 && c <= 0x7E);
  check(text == rec::jsonText(rec::Json(clean)));
  check(rec::Json::parse(text).get<std::string>() == clean);

  // Valid input passes unchanged; the converter agrees with the writer.
  if (validUtf8ForNlohmann(input)) check(clean == input);
  check(rec::utf16ToUtf8(rec::utf8ToUtf16(input)) == clean);

  rec::Json object = rec::Json::object();
  object[input] = rec::Json::array({input, 1});
  const rec::Json back = rec::Json::parse(rec::jsonText(object));
  check(back.size() == 1 && back.begin().key() == clean && back.begin().value()[0] == clean);
  return 0;
}
