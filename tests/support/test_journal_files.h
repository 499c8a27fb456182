#pragma once
// Journal files on the real file system through the standard library, on a disk that
// the test fills up and empties. Header-only.
//
//   TestJournalFiles files;
//   files.setRoom(0);            // every write from now on finds the disk full
//   files.setRoom(std::nullopt); // room again
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "platform/journal_file.h"
#include "platform/platform_error.h"

namespace rec {

class TestJournalFiles final : public JournalFiles {
 public:
  // Bytes that still fit on the disk, for every file together; none: no bound.
  void setRoom(std::optional<std::uint64_t> room) {
    std::lock_guard<std::mutex> guard(mutex_);
    room_ = room;
  }
  // A write that does not fit leaves what fit, as a process ended in the middle of it
  // would (the real file is cut back); the next write is refused.
  void leaveCutShort(bool cut) {
    std::lock_guard<std::mutex> guard(mutex_);
    cutShort_ = cut;
  }
  // Renames fail (a folder that refuses them) while set.
  void refuseRenames(bool refuse) {
    std::lock_guard<std::mutex> guard(mutex_);
    refuseRenames_ = refuse;
  }
  int replaced() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return replaced_;
  }

  std::unique_ptr<JournalFile> open(const std::string& path, Open how) override {
    std::ios::openmode mode = std::ios::binary | std::ios::out | (how == Open::fresh ? std::ios::trunc : std::ios::app);
    auto file = std::make_unique<File>(*this, path, mode);
    if (!file->out) throw PlatformError("cannot open " + path);
    return file;
  }

  void replace(const std::string& from, const std::string& to) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (refuseRenames_) throw PlatformError("cannot rename " + from + ": Permission denied");
    }
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) throw PlatformError("cannot rename " + from + ": " + ec.message());
    std::lock_guard<std::mutex> guard(mutex_);
    ++replaced_;
  }

 private:
  struct File final : JournalFile {
    File(TestJournalFiles& owner, const std::string& path, std::ios::openmode mode)
        : owner(owner), path(path), out(path, mode) {
      std::error_code ec;
      size_ = std::filesystem::file_size(path, ec);
    }
    void append(const std::vector<std::string_view>& pieces) override {
      std::uint64_t total = 0;
      for (const auto piece : pieces) total += piece.size();
      std::lock_guard<std::mutex> guard(owner.mutex_);
      if (owner.room_ && total > *owner.room_) {
        if (owner.cutShort_) {
          std::uint64_t left = *owner.room_;
          for (const auto piece : pieces) {
            const auto part = std::min<std::uint64_t>(left, piece.size());
            out.write(piece.data(), static_cast<std::streamsize>(part));
            left -= part;
          }
          out.flush();
          owner.room_ = 0;
        }
        throw PlatformError("cannot write " + path + ": No space left on device");
      }
      for (const auto piece : pieces) out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      out.flush();
      if (!out) throw PlatformError("cannot write " + path);
      if (owner.room_) *owner.room_ -= total;
      size_ += total;
    }
    // The journal syncs from its worker while the list's turn appends: the stream is shared.
    void sync() override {
      std::lock_guard<std::mutex> guard(owner.mutex_);
      out.flush();
    }
    std::uint64_t size() const override { return size_; }

    TestJournalFiles& owner;
    std::string path;
    std::ofstream out;
    std::uint64_t size_ = 0;
  };

  mutable std::mutex mutex_;
  std::optional<std::uint64_t> room_;
  bool cutShort_ = false;
  bool refuseRenames_ = false;
  int replaced_ = 0;
};

}  // namespace rec
