#pragma once
#include <string>

namespace rec {

// The control-type name, in the vocabulary of the Windows backend, for an AT-SPI role
// (an AtspiRole value); "Custom" for roles without one there.
[[nodiscard]] std::string controlTypeForRole(int role);

}  // namespace rec
