#pragma once
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/platform_error.h"

namespace rec {

// "<call> failed: 0x80040201 <system text>" for a failed HRESULT.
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
