// Replacing a file through a new file beside it, and reading only regular files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "base/file_bytes.h"
#include "tests/support/temp_folder.h"

namespace rec {
namespace {

namespace fs = std::filesystem;

class FileBytes : public ::testing::Test {
 protected:
  void TearDown() override {
    // A case may leave the folder read-only; it must still be removable.
    std::error_code ignored;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  // Nothing but the named entries is left in the folder (no temporary file).
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempFolder folder;
  const fs::path dir = folder.path();
};

TEST_F(FileBytes, ReplacesARegularFileOrALinksTargetKeepingItsPermissions) {
  const fs::path file = dir / "record.ini";
  replaceFileBytes(file.string(), "first");
  EXPECT_EQ(readText(file), "first");

  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  replaceFileBytes(file.string(), std::string(100000, 'x'));
  EXPECT_EQ(readText(file), std::string(100000, 'x'));
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A link stays a link; the file it leads to is replaced.
  fs::create_symlink("record.ini", dir / "link.ini");
  replaceFileBytes((dir / "link.ini").string(), "through the link");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.ini")));
  EXPECT_EQ(readText(file), "through the link");
  EXPECT_EQ((entries()), (std::vector<std::string>{"link.ini", "record.ini"}));
}

TEST_F(FileBytes, RefusesWhatIsNoWritableRegularFileAndChangesNothing) {
  const fs::path target = dir / "a.png";
  struct Case {
    const char* what;
    std::function<void()> make;
    bool needsNonRoot;
  };
  const Case cases[] = {
      // Opening a named pipe to write would wait for a reader for ever.
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); }, false},
      {"a folder", [&] { fs::create_directory(target); }, false},
      {"a link to a device", [&] { fs::create_symlink("/dev/null", target); }, false},
      {"a link to itself", [&] { fs::create_symlink("a.png", target); }, false},
      {"a read-only file", [&] {
         writeFile(target, "old");
         fs::permissions(target, fs::perms::owner_read, fs::perm_options::replace);
       }, true},
      {"a read-only folder", [&] {
         writeFile(target, "old");
         fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsNonRoot && ::geteuid() == 0) continue;
    std::error_code ignored;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ignored);
    fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace | fs::perm_options::nofollow, ignored);
    fs::remove_all(target, ignored);
    c.make();
    const auto before = fs::symlink_status(target).type();
    try {
      replaceFileBytes(target.string(), "new");
      ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("cannot write " + target.string() + ": ", 0), 0u) << e.what();
    }
    EXPECT_EQ(fs::symlink_status(target).type(), before);
    if (fs::is_regular_file(fs::symlink_status(target))) {
      fs::permissions(target, fs::perms::owner_all, fs::perm_options::add, ignored);
      EXPECT_EQ(readText(target), "old");
    }
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ignored);
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.png"}));
  }
}

TEST_F(FileBytes, ReadsOnlyRegularFiles) {
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_THROW(readFileBytes((dir / "pipe").string()), std::runtime_error);
  EXPECT_THROW(readFileBytes(dir.string()), std::runtime_error);
  EXPECT_THROW(readFileBytes((dir / "missing").string()), std::runtime_error);
  writeFile(dir / "file", std::string("a\0b", 3));
  EXPECT_EQ(readFileBytes((dir / "file").string()), std::string("a\0b", 3));
}

}  // namespace
}  // namespace rec
