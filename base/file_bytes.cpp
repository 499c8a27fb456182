#include "base/file_bytes.h"

#include <fstream>
#include <stdexcept>

namespace rec {

std::filesystem::path pathFromUtf8Text(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string readFileBytes(const std::string& path) {
  std::ifstream in(pathFromUtf8Text(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  if (size < 0) throw std::runtime_error("cannot read " + path);
  in.seekg(0, std::ios::beg);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), size)) throw std::runtime_error("cannot read " + path);
  return bytes;
}

}  // namespace rec
