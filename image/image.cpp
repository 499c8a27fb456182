#include "image/image.h"

#include "base/file_bytes.h"

namespace rec {

void writePngFile(const std::string& path, const Image& image) {
  const std::string png = encodePng(image);
  replaceFileBytes(path, png, ReplaceMode::scratch);
}

}  // namespace rec
