#include "platform/windows/browser_windows.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "base/utf8.h"

namespace rec {

void WindowsBrowser::open(const std::string& url) noexcept {
  try {
    const std::u16string wide = utf8ToUtf16(url);
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr, nullptr,
                  SW_SHOWNORMAL);
  } catch (...) {
    // A browser that cannot be opened is not reported.
  }
}

}  // namespace rec
