#pragma once
#include <string>
#include <string_view>

namespace rec {

// ASCII letters only: bytes of other scripts are left as they are, never reinterpreted.
[[nodiscard]] inline char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Writes `text` in lower case into `out`, reusing its storage.
inline void lowerCaseInto(std::string& out, std::string_view text) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = lowerAscii(text[i]);
}

[[nodiscard]] inline std::string lowerAscii(std::string_view text) {
  std::string out;
  lowerCaseInto(out, text);
  return out;
}

// Case-insensitive equality, for header names and values, host names and keys.
[[nodiscard]] inline bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace rec
