// Request paths of the file route against a temporary web folder with a secret file
// beside it and symbolic links that lead out: a reply is 200 with the bytes of a file
// inside the folder, or 403 or 404; never the secret, never an exception.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "service/file_routes.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSecret = "SECRET-outside-the-web-folder";

struct Site {
  rec::TempFolder folder;
  fs::path root = folder.path();
  std::string webFolder;  // the folder the file route serves, ending in a slash
  std::map<std::string, std::string> inside;  // content of every file in the web folder
};

Site* site = nullptr;

void removeSite() { delete site; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  site = new Site;
  const fs::path base = site->root / "app";
  const fs::path web = base / "web";
  for (const auto& [name, content] :
       std::map<std::string, std::string>{{"main.html", "<p>page</p>"},
                                          {"app.js", "run();"},
                                          {"sub/style.css", "p{}"},
                                          {"sub/deeper/x.png", "PNG"},
                                          {"with space.txt", "blank"}}) {
    rec::writeFile(web / name, content);
    site->inside[content] = name;
  }
  rec::writeFile(base / "secret.txt", kSecret);
  rec::writeFile(base / "webx/secret.txt", kSecret);  // a sibling whose name starts like the folder
  rec::writeFile(site->root / "secret.txt", kSecret);
  fs::create_symlink("../secret.txt", web / "escape.txt");
  fs::create_symlink("..", web / "up");
  fs::create_symlink(base / "secret.txt", web / "absolute.txt");
  fs::create_directories(web / "emptydir");
  site->webFolder = base.string() + "/web/";
  std::atexit(removeSite);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string filename(reinterpret_cast<const char*>(data), size);
  rec::HttpRequest http;
  http.method = "GET";
  http.target = http.path = "/" + filename;
  rec::HttpReply reply;
  try {
    reply = rec::send_static(site->webFolder, rec::RouteRequest(http, filename));
  } catch (...) {
    std::abort();  // a path is answered 403 or 404, not 500
  }
  if (reply.body.find(kSecret) != std::string::npos) std::abort();
  switch (reply.status) {
    case 200:
      if (!site->inside.count(reply.body)) std::abort();
      break;
    case 403:
    case 404:
      break;
    default:
      std::abort();
  }
  return 0;
}
