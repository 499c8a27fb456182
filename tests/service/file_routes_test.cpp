#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "service/file_routes.h"
#include "app/routes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_http.h"

namespace rec {
namespace {
namespace fs = std::filesystem;

// base/web/ holds the page files; cwd/web/main.html is what "/" serves; outside/ must
// never be reachable.
class FileRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path web = root / "base" / "web";
    writeFile(web / "main.html", "base page");
    writeFile(web / "app.js", "js");
    writeFile(web / "sub" / "Style.CSS", "css");
    writeFile(web / "noext", std::string("\0\x01", 2));
    writeFile(web / "a b.txt", "spaced");
    fs::create_directories(web / "folder");
    writeFile(root / "outside" / "secret.txt", "secret");
    writeFile(root / "cwd" / "web" / "main.html", "cwd page");
    fs::create_directory_symlink(root / "outside", web / "linkdir");
    fs::create_symlink(root / "outside" / "secret.txt", web / "link.txt");
    fs::create_symlink(web / "app.js", web / "inner.js");

    state.base_path = (root / "base").string() + "/";
    state.web_path = findWebFolder(state.base_path, "unused");
    state.allowed_origin = "http://127.0.0.1:1";
    routes.add("/", kGet, enable_cors(state, [this](const RouteRequest& r) { return index(r); }));
    routes.add(kFilePattern, kGet, enable_cors(state, [this](const RouteRequest& r) { return send_static(state.web_path, r); }));
    previous = fs::current_path();
    fs::current_path(root / "cwd");
    server = std::make_unique<test::TestServer>(routes);
  }
  void TearDown() override {
    server.reset();
    fs::current_path(previous);
  }

  TempFolder folder;
  const fs::path root = folder.path();
  fs::path previous;
  RecorderState state;
  RouteTable routes;
  std::unique_ptr<test::TestServer> server;
};

TEST_F(FileRoutesTest, ServesFilesWithTheirTypes) {
  struct Case {
    const char* target;
    const char* body;
    const char* type;
  };
  const Case cases[] = {
      {"/", "cwd page", "text/html; charset=utf-8"},
      {"/?_=2024-05-17%2009:03:27.045120", "cwd page", "text/html; charset=utf-8"},
      {"/main.html", "base page", "text/html; charset=utf-8"},
      {"/app.js", "js", "text/javascript; charset=utf-8"},
      {"/sub/Style.CSS", "css", "text/css; charset=utf-8"},
      {"/noext", "\0\x01", "application/octet-stream"},
      {"/a%20b.txt", "spaced", "text/plain; charset=utf-8"},
      {"/inner.js", "js", "text/javascript; charset=utf-8"},
      {"/sub/../app.js", "js", "text/javascript; charset=utf-8"},
  };
  for (const auto& c : cases) {
    const test::TestReply reply = server->get(c.target);
    EXPECT_EQ(reply.status, 200) << c.target;
    EXPECT_EQ(reply.body, std::string(c.body, c.target == std::string("/noext") ? 2 : std::strlen(c.body))) << c.target;
    EXPECT_EQ(reply.header("content-type"), c.type) << c.target;
    EXPECT_EQ(reply.header("cache-control"), "no-cache") << c.target;
    EXPECT_EQ(reply.header("access-control-allow-origin"), "http://127.0.0.1:1") << c.target;
  }
}

TEST_F(FileRoutesTest, RefusesWhatLeavesTheFolderAndMissesWhatIsNotAFile) {
  const std::pair<const char*, int> cases[] = {
      {"/../outside/secret.txt", 403},   {"/%2e%2e/outside/secret.txt", 403}, {"/sub/..%2f..%2foutside/secret.txt", 403},
      {"//etc/passwd", 403},             {"/%2Fetc%2Fpasswd", 403},            {"/sub%5c..%5c..%5coutside", 403},
      {"/x%00.html", 403},               {"/linkdir/secret.txt", 403},         {"/link.txt", 403},
      {"/missing.html", 404},            {"/folder", 404},                     {"/folder/", 404},
      {"/sub/missing/deeper.js", 404},
  };
  for (const auto& [target, status] : cases) {
    const test::TestReply reply = server->get(target);
    EXPECT_EQ(reply.status, status) << target;
    EXPECT_EQ(reply.body.find("secret"), std::string::npos) << target;
  }
  fs::remove(root / "cwd" / "web" / "main.html");
  EXPECT_EQ(server->get("/").status, 404);
  EXPECT_EQ(server->post("/main.html", "").status, 405);
}

TEST_F(FileRoutesTest, NoFolderFoundServesNoFileButTheIndex) {
  state.web_path.clear();  // never the working directory's web/ instead
  EXPECT_EQ(server->get("/main.html").status, 404);
  EXPECT_EQ(server->get("/app.js").status, 404);
  EXPECT_EQ(server->get("/").body, "cwd page");
}

// The program lies in prefix/bin/; the page beside it, installed under prefix/share/, or
// neither.
TEST(WebFolderLookup, BesideTheProgramThenInstalledThenNone) {
  const TempFolder folder;
  const fs::path root = folder / "tree";
  struct Case {
    const char* name;
    std::vector<const char*> folders;  // made under root; "-file" suffix: a file instead
    const char* found;                 // relative to root, "" for none
  };
  const Case cases[] = {
      {"beside", {"prefix/bin/web"}, "prefix/bin/web"},
      {"installed", {"prefix/bin", "prefix/share/pkg/web"}, "prefix/share/pkg/web"},
      {"both: beside wins", {"prefix/bin/web", "prefix/share/pkg/web"}, "prefix/bin/web"},
      {"neither", {"prefix/bin", "prefix/web", "prefix/share/web"}, ""},
      {"another package's share", {"prefix/bin", "prefix/share/other/web"}, ""},
      {"a file named web beside", {"prefix/bin/web-file", "prefix/share/pkg/web"}, "prefix/share/pkg/web"},
      {"installed web is a file", {"prefix/bin", "prefix/share/pkg/web-file"}, ""},
      {"beside is a link to a folder", {"prefix/bin", "page", "prefix/bin/web->page"}, "page"},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    for (const std::string folder : c.folders) {
      if (const auto arrow = folder.find("->"); arrow != std::string::npos) {
        fs::create_directory_symlink(root / folder.substr(arrow + 2), root / folder.substr(0, arrow));
      } else if (folder.ends_with("-file")) {
        writeFile(root / folder.substr(0, folder.size() - 5), "not a folder");
      } else {
        fs::create_directories(root / folder);
      }
    }
    const std::string found = findWebFolder((root / "prefix" / "bin").string() + "/", "pkg");
    const std::string expected = *c.found ? (fs::canonical(root / c.found)).string() + "/" : "";
    EXPECT_EQ(found, expected) << c.name;
  }
}

TEST(MediaType, ByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.html", "text/html; charset=utf-8"}, {"a.mjs", "text/javascript; charset=utf-8"},
      {"a.json", "application/json"},         {"a.png", "image/png"},
      {"a.svg", "image/svg+xml"},             {"a.ico", "image/vnd.microsoft.icon"},
      {"a.JPG", "image/jpeg"},                {"a.gif", "image/gif"},
      {"a.webp", "image/webp"},               {"a.woff2", "font/woff2"},
      {"a.js.map", "application/json"},       {"dir.d/file", "application/octet-stream"},
      {"a.", "application/octet-stream"},     {"a.exe", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_STREQ(mediaTypeFor(name), type) << name;
}

}  // namespace
}  // namespace rec
