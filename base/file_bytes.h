#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace rec {

// The path named by a UTF-8 text, on every platform.
std::filesystem::path pathFromUtf8Text(const std::string& utf8);

// The file's bytes. Throws std::runtime_error when it cannot be read, and for anything
// but a regular file (a named pipe would block the reader for ever).
std::string readFileBytes(const std::string& path);

// Replaces the file at `path` (a link: the file it leads to) by `bytes`. The bytes go to
// a new file beside it that is then renamed over it, so a failed write (a full disk)
// leaves the old file whole; the old file's permissions carry over. A path that holds
// anything but a regular file, or a file we may not write, is refused without opening
// it, so a named pipe or a device never blocks or swallows the write. Throws
// std::runtime_error "cannot write PATH: REASON".
void replaceFileBytes(const std::string& path, std::string_view bytes);

}  // namespace rec
