#pragma once
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/platform_error.h"

namespace rec {

// UI Automation's codes that the mingw-w64 headers lack.
constexpr unsigned long uiaElementNotAvailable = 0x80040201UL;  // UIA_E_ELEMENTNOTAVAILABLE
constexpr unsigned long uiaTimeout = 0x80131505UL;              // UIA_E_TIMEOUT

// "<call> failed: 0x80040201 <name> <system text>" for a failed HRESULT; the name for
// UI Automation's codes and those of a gone element.
[[nodiscard]] std::string hresultText(std::string_view call, HRESULT hr);
// The same for a Win32 error code (GetLastError()).
[[nodiscard]] std::string win32ErrorText(std::string_view call, DWORD error);

[[noreturn]] void throwHresult(std::string_view call, HRESULT hr);
// Throws with the calling thread's GetLastError().
[[noreturn]] void throwLastError(std::string_view call);

inline void checkHresult(HRESULT hr, std::string_view call) {
  if (FAILED(hr)) throwHresult(call, hr);
}

}  // namespace rec
