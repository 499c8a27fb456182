#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when
// the object ends. With asWorkingDirectory it is also the working directory meanwhile (the
// recorder writes record.ini and its scratch images there), and the previous one comes
// back at the end. Header-only: tests, benchmarks and fuzzers all use it.
//
//   TempFolder dir;
//   writeFile(dir / "web" / "main.html", "<p>page</p>");
//   EXPECT_EQ(readText(dir / "web" / "main.html"), "<p>page</p>");
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace rec {

class TempFolder {
 public:
  enum Use { aside, asWorkingDirectory };

  explicit TempFolder(Use use = aside) {
    namespace fs = std::filesystem;
    std::random_device random;
    // A name another run (or another test in this one) cannot have taken.
    for (;;) {
      const fs::path candidate =
          fs::temp_directory_path() / ("recorder-test-" + std::to_string(random()) + std::to_string(random()));
      if (fs::create_directory(candidate)) {
        path_ = candidate;
        break;
      }
    }
    if (use == asWorkingDirectory) {
      previous_ = fs::current_path();
      fs::current_path(path_);
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;  // empty: the working directory was left alone
};

// Writes the bytes to the file, making the folders on the way.
inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file's bytes; "" when there is no such file (yet).
inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace rec
