#pragma once
#include <string>

namespace rec {

// The control-type name, in the vocabulary of the Windows backend, for an AT-SPI role
// (an AtspiRole value); `roleName` (AT-SPI's own name of the role) for roles without one.
[[nodiscard]] std::string controlTypeForRole(int role, const std::string& roleName);

}  // namespace rec
