#include "platform/linux/key_names.h"

#include <cctype>

namespace rec {

std::string keyNameFromKeysym(const std::string& keysymName) {
  if (keysymName == "Escape") return "esc";
  std::string out = keysymName;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace rec
