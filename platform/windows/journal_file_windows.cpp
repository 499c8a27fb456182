#include "platform/windows/journal_file_windows.h"

#include <windows.h>

#include "platform/windows/wide_text.h"
#include "platform/windows/win_error.h"

namespace rec {
namespace {

class WindowsJournalFile final : public JournalFile {
 public:
  WindowsJournalFile(HANDLE file, std::string path, std::uint64_t size)
      : file_(file), path_(std::move(path)), size_(size) {}
  ~WindowsJournalFile() override { CloseHandle(file_); }

  void append(const std::vector<std::string_view>& pieces) override {
    std::uint64_t at = size_;
    for (const auto piece : pieces) {
      std::string_view left = piece;
      while (!left.empty()) {
        const DWORD part = left.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left.size());
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD written = 0;
        if (!WriteFile(file_, left.data(), part, &written, &where) || written == 0) {
          const DWORD error = GetLastError();
          // A record cut short would hide every later one from the reader.
          LARGE_INTEGER old;
          old.QuadPart = static_cast<LONGLONG>(size_);
          if (at != size_ && SetFilePointerEx(file_, old, nullptr, FILE_BEGIN)) SetEndOfFile(file_);
          throw PlatformError(win32ErrorText("WriteFile " + path_, error ? error : ERROR_WRITE_FAULT));
        }
        at += written;
        left.remove_prefix(written);
      }
    }
    size_ = at;
  }

  void sync() override {
    if (!FlushFileBuffers(file_)) throwLastError("FlushFileBuffers " + path_);
  }

  std::uint64_t size() const override { return size_; }

 private:
  HANDLE file_;
  std::string path_;
  std::uint64_t size_;
};

}  // namespace

std::unique_ptr<JournalFile> WindowsJournalFiles::open(const std::string& path, Open how) {
  // Others may read it while it is open, and rename it (a rewrite's new file).
  HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            how == Open::fresh ? CREATE_ALWAYS : OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) throwLastError("CreateFileW " + path);
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    throw PlatformError("cannot open " + path + ": not a regular file");
  }
  return std::make_unique<WindowsJournalFile>(file, path, static_cast<std::uint64_t>(size.QuadPart));
}

void WindowsJournalFiles::replace(const std::string& from, const std::string& to) {
  if (!MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throwLastError("MoveFileExW " + from);
}

}  // namespace rec
