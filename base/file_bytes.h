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

// How the new file takes the old one's place.
enum class ReplaceMode {
  // Renamed over it: the name always holds the old file or the new one, on ext4 after a
  // power cut too.
  durable,
  // For a file rewritten often whose loss costs nothing (the capture's image): the old
  // file is removed, then the new one renamed onto the free name. On ext4 a rename over a
  // file makes the call itself start writing the new one out (auto_da_alloc), several
  // times the cost of all the rest. Between the two steps the name is absent, and a power
  // cut may leave it empty or absent. Windows renames over the old file as in durable.
  scratch,
};

// Who may read the new file.
enum class FileAccess {
  // The old file's permissions, or the usual ones (the umask's) for a new file.
  asBefore,
  // Its owner only (0600), whatever the old file allowed: a picture of the screen.
  ownerOnly,
};

// Replaces the file at `path` (a link: the file it leads to) by `bytes`. The bytes go to
// a new file beside it that then takes its place, so a failed write (a full disk) leaves
// the old file whole, and a reader that has it open reads it whole; the permissions are
// `access`'s, set before any byte is written. A path that holds anything but a regular file, or a file we may
// not write, is refused without opening it, so a named pipe or a device never blocks or
// swallows the write. Throws std::runtime_error "cannot write PATH: REASON".
void replaceFileBytes(const std::string& path, std::string_view bytes, ReplaceMode how = ReplaceMode::durable,
                      FileAccess access = FileAccess::asBefore);

}  // namespace rec
