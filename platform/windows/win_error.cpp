#include "platform/windows/win_error.h"

#include <cstdio>

#include "platform/windows/wide_text.h"

namespace rec {
namespace {

// UI Automation's own codes have no system message text; the codes that tell a gone
// element are named too, so that the line says which one it was on any system.
const char* errorName(HRESULT hr) {
  switch (static_cast<unsigned long>(hr)) {
    case 0x80040200UL: return "UIA_E_ELEMENTNOTENABLED";
    case uiaElementNotAvailable: return "UIA_E_ELEMENTNOTAVAILABLE";
    case 0x80040202UL: return "UIA_E_NOCLICKABLEPOINT";
    case 0x80040203UL: return "UIA_E_PROXYASSEMBLYNOTLOADED";
    case 0x80040204UL: return "UIA_E_NOTSUPPORTED";
    case 0x80040205UL: return "UIA_E_INVALIDVALUE";
    case uiaTimeout: return "UIA_E_TIMEOUT";
    case 0x80131509UL: return "UIA_E_INVALIDOPERATION";
    case 0x80010108UL: return "RPC_E_DISCONNECTED";
    case 0x800401FDUL: return "CO_E_OBJNOTCONNECTED";
    case 0x80010007UL: return "RPC_E_SERVER_DIED";
    case 0x80010012UL: return "RPC_E_SERVER_DIED_DNE";
    case 0x800706BAUL: return "RPC_S_SERVER_UNAVAILABLE";
    case 0x800706BEUL: return "RPC_S_CALL_FAILED";
    case 0x800706BFUL: return "RPC_S_CALL_FAILED_DNE";
    case 0x80070578UL: return "ERROR_INVALID_WINDOW_HANDLE";
    case 0x800705B4UL: return "ERROR_TIMEOUT";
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
  std::string message = systemMessage(static_cast<DWORD>(hr));
  if (const char* name = errorName(hr)) message = message.empty() ? name : name + (" " + message);
  return codeText(call, static_cast<unsigned long>(hr), message);
}

std::string win32ErrorText(std::string_view call, DWORD error) {
  return codeText(call, error, systemMessage(error));
}

void throwHresult(std::string_view call, HRESULT hr) {
  if (static_cast<unsigned long>(hr) == uiaTimeout || hr == HRESULT_FROM_WIN32(ERROR_TIMEOUT))
    throw ApplicationNotAnswering(hresultText(call, hr));
  throw PlatformError(hresultText(call, hr));
}

void throwLastError(std::string_view call) {
  throw PlatformError(win32ErrorText(call, GetLastError()));
}

}  // namespace rec
