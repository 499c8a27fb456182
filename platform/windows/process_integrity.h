#pragma once
#include <windows.h>

#include <optional>

namespace rec {

// The relative id of the process's integrity level (SECURITY_MANDATORY_MEDIUM_RID,
// SECURITY_MANDATORY_HIGH_RID, ...), read with least privilege; none when the process
// or its token cannot be opened.
[[nodiscard]] std::optional<DWORD> processIntegrityLevel(DWORD processId) noexcept;

}  // namespace rec
