#include <windows.h>

#include <string>

#include "platform/platform_error.h"
#include "platform/program_path.h"
#include "base/utf8.h"

namespace rec {

std::string programBaseDirectory() {
  std::u16string path(MAX_PATH, u'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(path.data()),
                                       static_cast<DWORD>(path.size()));
    if (n == 0) throw PlatformError("cannot read the program's path (error " + std::to_string(GetLastError()) + ")");
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // cut short: try a larger buffer
  }
  const std::size_t slash = path.find_last_of(u"\\/");
  return utf16ToUtf8(path.substr(0, slash == std::u16string::npos ? 0 : slash)) + "\\";
}

}  // namespace rec
