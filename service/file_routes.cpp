#include "service/file_routes.h"

#include "base/ascii_case.h"
#include "base/file_bytes.h"

#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace rec {
namespace fs = std::filesystem;
namespace {

HttpReply notFound() { return HttpReply::error(404, "Not Found"); }
HttpReply forbidden() { return HttpReply::error(403, "Forbidden"); }

std::string utf8Text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

HttpReply fileReply(const fs::path& file, const std::string& name) {
  HttpReply reply;
  try {
    reply.body = readFileBytes(utf8Text(file));
  } catch (const std::exception&) {
    return notFound();  // missing, not a regular file, or unreadable
  }
  reply.headers.emplace_back("Content-Type", mediaTypeFor(name));
  // The page is edited while the recorder runs.
  reply.headers.emplace_back("Cache-Control", "no-cache");
  return reply;
}

// False when the relative name could leave the folder before any link is looked at.
bool staysInside(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  // A backslash is a separator on Windows; refused everywhere so both builds agree.
  if (name.find('\\') != std::string_view::npos || name.front() == '/') return false;
#ifdef _WIN32
  if (name.find(':') != std::string_view::npos) return false;  // drives, data streams
#endif
  int depth = 0;
  while (!name.empty()) {
    const std::size_t slash = name.find('/');
    const std::string_view segment = name.substr(0, slash);
    name.remove_prefix(slash == std::string_view::npos ? name.size() : slash + 1);
    if (segment == "..") {
      if (--depth < 0) return false;
    } else if (!segment.empty() && segment != ".") {
      ++depth;
    }
  }
  return true;
}

bool isWithin(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the trailing "" of a path ending in a separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

HttpReply index(const RouteRequest&) {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return notFound();
  return fileReply(cwd / "web" / "main.html", "main.html");
}

std::string findWebFolder(const std::string& programDir, std::string_view shareName) {
  const std::string candidates[] = {
      programDir + "web",
      programDir + "../share/" + std::string(shareName) + "/web",
  };
  for (const auto& candidate : candidates) {
    std::error_code ec;
    fs::path folder;
    try {
      folder = pathFromUtf8Text(candidate);
    } catch (const std::exception&) {
      continue;
    }
    if (!fs::is_directory(folder, ec)) continue;
    const fs::path found = fs::canonical(folder, ec);
    if (ec) continue;
    return utf8Text(found) + "/";
  }
  return {};
}

HttpReply send_static(std::string_view webFolder, const RouteRequest& request) {
  const std::string& name = request.pathArg();
  if (!staysInside(name)) return forbidden();
  // No folder was found at start-up; an empty name must not fall back to the working directory.
  if (webFolder.empty()) return notFound();
  std::error_code ec;
  const fs::path web = fs::canonical(pathFromUtf8Text(std::string(webFolder)), ec);
  if (ec) return notFound();
  fs::path file;
  try {
    file = pathFromUtf8Text(name);
  } catch (const std::exception&) {
    return notFound();  // not convertible to a file name here
  }
  if (file.has_root_name() || file.has_root_directory()) return forbidden();
  // Links are followed as far as the path exists, so one that points out is caught.
  const fs::path resolved = fs::weakly_canonical(web / file, ec);
  if (ec) return notFound();
  if (!isWithin(resolved, web)) return forbidden();
  return fileReply(resolved, name);
}

const char* mediaTypeFor(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return "application/octet-stream";
  }
  const std::string ext = lowerAscii(std::string_view(fileName).substr(dot + 1));
  struct Entry {
    std::string_view ext;
    const char* type;
  };
  static constexpr Entry kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
  };
  for (const auto& e : kTypes) {
    if (e.ext == ext) return e.type;
  }
  return "application/octet-stream";
}

}  // namespace rec
