#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rec {

// A file that grows only at its end (the recording's journal). Created private: 0600 on
// Linux; on Windows it takes the folder's permissions (the user's own folder). Every
// operation may throw PlatformError.
class JournalFile {
 public:
  virtual ~JournalFile() = default;
  // Writes the pieces at the end, all or nothing: when a write fails part-way (a full
  // disk) the file is cut back to its old length before the error is thrown.
  virtual void append(const std::vector<std::string_view>& pieces) = 0;
  // Waits until what was written is on the disk.
  virtual void sync() = 0;
  [[nodiscard]] virtual std::uint64_t size() const = 0;
};

class JournalFiles {
 public:
  virtual ~JournalFiles() = default;
  enum class Open { append, fresh };
  // `append`: the file at `path`, created when absent; `fresh`: a new empty file there
  // (what stood there goes).
  [[nodiscard]] virtual std::unique_ptr<JournalFile> open(const std::string& path, Open how) = 0;
  // Renames `from` over `to` and makes the rename last. `from` may be open; `to` must not
  // be (Windows refuses to rename over an open file).
  virtual void replace(const std::string& from, const std::string& to) = 0;
};

}  // namespace rec
