#include "platform/windows/wide_text.h"

#include "base/utf8.h"

namespace rec {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

std::wstring toWide(std::string_view utf8) {
  const std::u16string text = utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string fromWide(std::wstring_view utf16) {
  const std::u16string text(utf16.begin(), utf16.end());
  return utf16ToUtf8(text);
}

}  // namespace rec
