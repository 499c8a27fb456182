#pragma once
#include <filesystem>
#include <string>

namespace rec {

// The path named by a UTF-8 text, on every platform.
std::filesystem::path pathFromUtf8Text(const std::string& utf8);

// The file's bytes. Throws std::runtime_error when it cannot be read.
std::string readFileBytes(const std::string& path);

}  // namespace rec
