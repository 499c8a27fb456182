#include "base/file_bytes.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace rec {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void cannotWrite(const std::string& path, const std::string& why) {
  throw std::runtime_error("cannot write " + path + ": " + why);
}

std::string lastErrorText(const char* fallback) {
  const int code = errno;
  return code != 0 ? std::generic_category().message(code) : fallback;
}

// A name no other writer picks: the same folder (so the rename stays on one file
// system), a random part against a second recorder, a counter against a second thread.
fs::path temporaryBeside(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  std::mt19937 mix(seed + counter.fetch_add(1));
  std::string suffix(1, '.');
  suffix.append(std::to_string(mix())).append(".tmp");
  fs::path name = target;
  name += suffix;
  return name;
}

}  // namespace

fs::path pathFromUtf8Text(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string readFileBytes(const std::string& path) {
  const fs::path p = pathFromUtf8Text(path);
  std::error_code ec;
  const auto status = fs::status(p, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) throw std::runtime_error("cannot read " + path + ": not a regular file");
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  if (size < 0) throw std::runtime_error("cannot read " + path);
  in.seekg(0, std::ios::beg);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), size)) throw std::runtime_error("cannot read " + path);
  return bytes;
}

namespace {

// Where the new bytes go, once it is known that they may go there.
struct Destination {
  fs::path file;  // a link's end, never the link
  bool existed = false;
  fs::perms permissions = fs::perms::none;
};

Destination writableDestination(const std::string& path) {
  Destination to{pathFromUtf8Text(path)};
  std::error_code ec;
  // The rename must replace the file a link leads to, never the link. The status of the
  // last step is that file's: a second look would cost a call on every write.
  auto status = fs::symlink_status(to.file, ec);
  for (int links = 0; fs::is_symlink(status); ++links) {
    if (links == 40) cannotWrite(path, "too many levels of links");
    const fs::path next = fs::read_symlink(to.file, ec);
    if (ec) cannotWrite(path, ec.message());
    to.file = next.is_absolute() ? next : to.file.parent_path() / next;
    status = fs::symlink_status(to.file, ec);
  }
  if (ec && ec != std::errc::no_such_file_or_directory) cannotWrite(path, ec.message());
  to.existed = fs::exists(status);
  if (to.existed) {
    if (!fs::is_regular_file(status)) cannotWrite(path, "not a regular file");
    // The rename would replace a file we may not write; opening it to append changes
    // nothing and says whether we may.
    errno = 0;
    if (!std::ofstream(to.file, std::ios::binary | std::ios::app)) cannotWrite(path, lastErrorText("permission denied"));
    to.permissions = status.permissions();
  }
  return to;
}

// The bytes in a new file beside the destination, with its permissions; nothing left
// behind when that fails.
fs::path writtenBeside(const std::string& path, const Destination& to, std::string_view bytes, FileAccess access) {
  const fs::path temporary = temporaryBeside(to.file);
#ifdef _WIN32
  const std::ios::openmode mode = std::ios::binary | std::ios::out | std::ios::trunc;
#else
  // Never opens what someone else put at that name (a named pipe would block).
  const std::ios::openmode mode = std::ios::binary | std::ios::out | std::ios::__noreplace;
#endif
  errno = 0;
  std::ofstream out(temporary, mode);
  if (!out) cannotWrite(path, lastErrorText("cannot create a file beside it"));
  std::error_code ec;
  // Before the bytes, so that no one else may open the file while it holds them.
  if (access == FileAccess::ownerOnly) {
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    if (ec) {
      out.close();
      fs::remove(temporary, ec);
      cannotWrite(path, "cannot make it private");
    }
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    const std::string why = lastErrorText("the write failed");
    fs::remove(temporary, ec);
    cannotWrite(path, why);
  }
  if (to.existed && access == FileAccess::asBefore) fs::permissions(temporary, to.permissions, fs::perm_options::replace, ec);
  return temporary;
}

}  // namespace

void replaceFileBytes(const std::string& path, std::string_view bytes, ReplaceMode how, FileAccess access) {
  const Destination to = writableDestination(path);
  const fs::path temporary = writtenBeside(path, to, bytes, access);
  std::error_code ec;
#ifndef _WIN32
  // Onto a free name the rename leaves the new file's blocks to the usual writeback.
  // Should the rename fail after this, the name stays absent: a scratch file may.
  if (how == ReplaceMode::scratch && to.existed) fs::remove(to.file, ec);
#else
  (void)how;
#endif
  if (!ec) fs::rename(temporary, to.file, ec);
  if (ec) {
    const std::string why = ec.message();
    fs::remove(temporary, ec);
    cannotWrite(path, why);
  }
}

}  // namespace rec
