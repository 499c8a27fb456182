#pragma once
#include <windows.h>

#include <string>

namespace rec {

// Full path of the executable of process `processId`, read with least privilege so
// that elevated processes answer too. Throws PlatformError.
[[nodiscard]] std::string processImagePath(DWORD processId);

}  // namespace rec
