// Replacing a file through a new file beside it, in both ways it can take the old one's
// place, and reading only regular files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "base/file_bytes.h"
#include "tests/support/temp_folder.h"

namespace rec {
namespace {

namespace fs = std::filesystem;

constexpr ReplaceMode kModes[] = {ReplaceMode::durable, ReplaceMode::scratch};
const char* nameOf(ReplaceMode how) { return how == ReplaceMode::durable ? "durable" : "scratch"; }

// Permissions do not stop root. Run as root, the folder and what is in it become another
// user's and the write runs as that user, so the permission cases run here too; ok() is
// false where the identity cannot be taken (the case is then skipped).
class AsOtherUser {
 public:
  explicit AsOtherUser(const fs::path& dir) {
    if (::geteuid() != 0) {
      ok_ = true;
      return;
    }
    for (const auto& e : fs::directory_iterator(dir)) (void)::lchown(e.path().c_str(), kNobody, kNobody);
    group_ = ::chown(dir.c_str(), kNobody, kNobody) == 0 && ::setegid(kNobody) == 0;
    user_ = group_ && ::seteuid(kNobody) == 0;
    ok_ = user_;
  }
  ~AsOtherUser() {
    if (user_) (void)::seteuid(0);
    if (group_) (void)::setegid(0);
  }
  AsOtherUser(const AsOtherUser&) = delete;
  AsOtherUser& operator=(const AsOtherUser&) = delete;
  bool ok() const { return ok_; }

 private:
  static constexpr uid_t kNobody = 65534;
  bool group_ = false;  // taken, to be given back
  bool user_ = false;
  bool ok_ = false;
};

// Files of this process stop growing at `bytes`: a write past it fails as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ignored_ = ::signal(SIGXFSZ, SIG_IGN);  // a failed write, not the end of the process
    ::getrlimit(RLIMIT_FSIZE, &before_);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::signal(SIGXFSZ, ignored_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit before_{};
  sighandler_t ignored_ = SIG_DFL;
  bool ok_ = false;
};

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
  for (const ReplaceMode how : kModes) {
    SCOPED_TRACE(nameOf(how));
    fs::remove(file);
    fs::remove(dir / "link.ini");
    replaceFileBytes(file.string(), "first", how);
    EXPECT_EQ(readText(file), "first");

    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    // A reader of the old file goes on reading it whole.
    std::ifstream reader(file, std::ios::binary);
    replaceFileBytes(file.string(), std::string(100000, 'x'), how);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "first");
    EXPECT_EQ(readText(file), std::string(100000, 'x'));
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A link stays a link; the file it leads to is replaced.
    fs::create_symlink("record.ini", dir / "link.ini");
    replaceFileBytes((dir / "link.ini").string(), "through the link", how);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.ini")));
    EXPECT_EQ(readText(file), "through the link");
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ((entries()), (std::vector<std::string>{"link.ini", "record.ini"}));
  }
}

// A picture of the screen is the owner's alone: new, over an open file or through a link.
TEST_F(FileBytes, OwnerOnlyMakesTheFilePrivateWhateverTheOldOneAllowed) {
  const fs::path file = dir / "a.png";
  const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  for (const ReplaceMode how : kModes) {
    SCOPED_TRACE(nameOf(how));
    fs::remove(file);
    fs::remove(dir / "link.png");
    replaceFileBytes(file.string(), "new", how, FileAccess::ownerOnly);
    EXPECT_EQ(fs::status(file).permissions(), ownerOnly);
    fs::permissions(file, fs::perms::all, fs::perm_options::replace);
    replaceFileBytes(file.string(), "again", how, FileAccess::ownerOnly);
    EXPECT_EQ(readText(file), "again");
    EXPECT_EQ(fs::status(file).permissions(), ownerOnly);
    fs::create_symlink("a.png", dir / "link.png");
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read, fs::perm_options::replace);
    replaceFileBytes((dir / "link.png").string(), "linked", how, FileAccess::ownerOnly);
    EXPECT_EQ(readText(file), "linked");
    EXPECT_EQ(fs::status(file).permissions(), ownerOnly);
  }
}

TEST_F(FileBytes, RefusesWhatIsNoWritableRegularFileAndChangesNothing) {
  const fs::path target = dir / "a.png";
  struct Case {
    const char* what;
    std::function<void()> make;
    bool permissions;  // the case is a permission: run as another user than root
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
  for (const ReplaceMode how : kModes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + nameOf(how));
      std::error_code ignored;
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ignored);
      fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace | fs::perm_options::nofollow, ignored);
      fs::remove_all(target, ignored);
      c.make();
      const auto before = fs::symlink_status(target).type();
      {
        std::optional<AsOtherUser> user;
        if (c.permissions) user.emplace(dir);
        if (user && !user->ok()) continue;
        try {
          replaceFileBytes(target.string(), "new", how);
          ADD_FAILURE() << "written";
        } catch (const std::runtime_error& e) {
          EXPECT_EQ(std::string(e.what()).rfind("cannot write " + target.string() + ": ", 0), 0u) << e.what();
        }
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
}

// A write that fails halfway (a full disk, here a file size limit) leaves the old file
// as it was and no temporary beside it.
TEST_F(FileBytes, AFailedWriteLeavesTheOldFileWhole) {
  const fs::path file = dir / "a.png";
  struct Case {
    const char* what;
    const char* name;  // what the write is given
  };
  const Case cases[] = {{"the file", "a.png"}, {"a link to it", "link.png"}};
  fs::create_symlink("a.png", dir / "link.png");
  for (const ReplaceMode how : kModes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + nameOf(how));
      writeFile(file, "old");
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
      const std::string path = (dir / c.name).string();
      {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        try {
          replaceFileBytes(path, std::string(100000, 'x'), how);
          ADD_FAILURE() << "written";
        } catch (const std::runtime_error& e) {
          EXPECT_EQ(std::string(e.what()), "cannot write " + path + ": File too large");
        }
      }
      EXPECT_EQ(readText(file), "old");
      EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.png")));
      EXPECT_EQ(entries(), (std::vector<std::string>{"a.png", "link.png"}));
    }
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
