#include "platform/linux/journal_file_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>  // IOV_MAX: Debian unstable's headers no longer bring it in along the way
#include <cstdio>
#include <cstring>

#include "platform/platform_error.h"

namespace rec {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int code) {
  throw PlatformError("cannot " + what + " " + path + ": " + std::strerror(code));
}

class LinuxJournalFile final : public JournalFile {
 public:
  LinuxJournalFile(int fd, std::string path, std::uint64_t size) : fd_(fd), path_(std::move(path)), size_(size) {}
  ~LinuxJournalFile() override { ::close(fd_); }

  void append(const std::vector<std::string_view>& pieces) override {
    std::vector<iovec> parts;
    parts.reserve(pieces.size());
    std::size_t total = 0;
    for (const auto piece : pieces) {
      if (piece.empty()) continue;
      parts.push_back({const_cast<char*>(piece.data()), piece.size()});
      total += piece.size();
    }
    std::size_t done = 0, first = 0;
    while (done < total) {
      const int count = static_cast<int>(std::min<std::size_t>(parts.size() - first, IOV_MAX));
      const ssize_t n = ::writev(fd_, parts.data() + first, count);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int code = errno;
        // A record cut short would hide every later one from the reader.
        if (done > 0 && ::ftruncate(fd_, static_cast<off_t>(size_)) == 0) ::lseek(fd_, 0, SEEK_END);
        fail("write", path_, code);
      }
      done += static_cast<std::size_t>(n);
      std::size_t left = static_cast<std::size_t>(n);
      while (first < parts.size() && left >= parts[first].iov_len) left -= parts[first++].iov_len;
      if (left > 0) {
        parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
        parts[first].iov_len -= left;
      }
    }
    size_ += total;
  }

  void sync() override {
    if (::fdatasync(fd_) != 0) fail("sync", path_, errno);
  }

  std::uint64_t size() const override { return size_; }

 private:
  int fd_;
  std::string path_;
  std::uint64_t size_;
};

// The folder's entry of a renamed file lasts only once the folder is synced.
void syncFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail("open the folder of", path, errno);
  const int synced = ::fsync(fd);
  const int code = errno;
  ::close(fd);
  if (synced != 0) fail("sync the folder of", path, code);
}

}  // namespace

std::unique_ptr<JournalFile> LinuxJournalFiles::open(const std::string& path, Open how) {
  // O_NOFOLLOW and the regular-file test: a link or a named pipe put there is refused,
  // never written through or waited on.
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  if (how == Open::fresh) flags |= O_TRUNC;
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) fail("open", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw PlatformError("cannot open " + path + ": not a regular file");
  }
  // A file made by someone else's umask or an older build holds the same texts.
  if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  ::fcntl(fd, F_SETFL, O_APPEND);  // O_NONBLOCK was for the open alone
  auto file = std::make_unique<LinuxJournalFile>(fd, path, static_cast<std::uint64_t>(st.st_size));
  // A new file's name lasts a power cut only once its folder is synced.
  if (how == Open::fresh) {
    try {
      syncFolderOf(path);
    } catch (const PlatformError&) {
      // The records still reach the file; only its name may be lost to a power cut.
    }
  }
  return file;
}

void LinuxJournalFiles::replace(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) fail("rename " + from + " to", to, errno);
  syncFolderOf(to);
}

}  // namespace rec
