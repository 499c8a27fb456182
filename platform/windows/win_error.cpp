#include "platform/windows/win_error.h"

#include <cstdio>

#include "platform/windows/wide_text.h"

namespace rec {
namespace {

// UI Automation's own codes have no system message text.
const char* uiaErrorName(HRESULT hr) {
  switch (static_cast<unsigned long>(hr)) {
    case 0x80040200UL: return "UIA_E_ELEMENTNOTENABLED";
    case 0x80040201UL: return "UIA_E_ELEMENTNOTAVAILABLE";
    case 0x80040202UL: return "UIA_E_NOCLICKABLEPOINT";
    case 0x80040203UL: return "UIA_E_PROXYASSEMBLYNOTLOADED";
    case 0x80131505UL: return "UIA_E_TIMEOUT";
    case 0x80131509UL: return "UIA_E_INVALIDOPERATION";
    default: return nullptr;
  }
}

std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length && buffer) text = fromWide(std::wstring_view(buffer, length));
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.'))
    text.pop_back();
  return text;
}

std::string codeText(std::string_view call, unsigned long code, const std::string& message) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", code);
  std::string text(call);
  text += " failed: ";
  text += hex;
  if (!message.empty()) {
    text += ' ';
    text += message;
  }
  return text;
}

}  // namespace

std::string hresultText(std::string_view call, HRESULT hr) {
  if (const char* name = uiaErrorName(hr)) return codeText(call, static_cast<unsigned long>(hr), name);
  return codeText(call, static_cast<unsigned long>(hr), systemMessage(static_cast<DWORD>(hr)));
}

std::string win32ErrorText(std::string_view call, DWORD error) {
  return codeText(call, error, systemMessage(error));
}

void throwHresult(std::string_view call, HRESULT hr) { throw PlatformError(hresultText(call, hr)); }

void throwLastError(std::string_view call) {
  throw PlatformError(win32ErrorText(call, GetLastError()));
}

}  // namespace rec
