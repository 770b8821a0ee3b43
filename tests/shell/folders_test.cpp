/*
 * Checks how an application identifier is turned into per-user folders from the XDG variables or
 * from HOME, and how private folders are created. The resolving tests set the environment through
 * guard objects that restore it on leaving the test, so results do not depend on the machine. The
 * creation test works in a real temporary folder and reads the permission bits back.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/folders.hpp"
#include "tests/support/temp_folder.hpp"

namespace tervalon::shell {
namespace {

// Sets or clears an environment variable for one test and restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change, because setenv and unsetenv may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value removes the variable, while an empty string leaves it set but empty; the
    // fallback test uses both.
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // An empty optional means that the variable did not exist before, so it is removed and not set
    // to an empty string.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly in the middle of a test.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the guard; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ResolveFolders, FollowsTheXdgVariables) {
  ScopedEnv data("XDG_DATA_HOME", "/x/data"), config("XDG_CONFIG_HOME", "/x/config"),
      cache("XDG_CACHE_HOME", "/x/cache"), state("XDG_STATE_HOME", "/x/state");
  auto folders = resolve_folders("app.tervalon.orvessa");
  ASSERT_TRUE(folders.ok()) << folders.error();
  EXPECT_EQ(folders.value().app_data, "/x/data/app.tervalon.orvessa");
  EXPECT_EQ(folders.value().app_local_data, "/x/data/app.tervalon.orvessa");
  EXPECT_EQ(folders.value().app_config, "/x/config/app.tervalon.orvessa");
  EXPECT_EQ(folders.value().app_cache, "/x/cache/app.tervalon.orvessa");
  EXPECT_EQ(folders.value().app_log, "/x/state/app.tervalon.orvessa/logs");
  EXPECT_EQ(folders.value().webview_data(), "/x/data/app.tervalon.orvessa/EBWebView");
}

// A relative or empty value counts as unset: relative/data is ignored and the data folder lands
// under /home/reader/.local/share.
TEST(ResolveFolders, FallsBackToHomeForUnsetOrRelativeVariables) {
  ScopedEnv home("HOME", "/home/reader"), data("XDG_DATA_HOME", "relative/data"), config("XDG_CONFIG_HOME", nullptr),
      cache("XDG_CACHE_HOME", ""), state("XDG_STATE_HOME", nullptr);
  auto folders = resolve_folders("app.id");
  ASSERT_TRUE(folders.ok());
  EXPECT_EQ(folders.value().app_data, "/home/reader/.local/share/app.id");
  EXPECT_EQ(folders.value().app_config, "/home/reader/.config/app.id");
  EXPECT_EQ(folders.value().app_cache, "/home/reader/.cache/app.id");
  EXPECT_EQ(folders.value().app_log, "/home/reader/.local/state/app.id/logs");
}

// The identifier becomes one path component, so an empty name, a dot name or one with a slash
// would point to another folder.
TEST(ResolveFolders, RefusesIdentifiersThatAreNotOneFolderName) {
  for (const char* identifier : {"", ".", "..", "a/b", "../escape"}) {
    EXPECT_FALSE(resolve_folders(identifier).ok()) << identifier;
  }
}

TEST(CreatePrivateDir, CreatesMissingParentsWithMode0700) {
  const test_support::TempFolder folder;
  const std::filesystem::path& root = folder.path();
  const auto leaf = root / "a" / "b" / "EBWebView";
  ASSERT_TRUE(create_private_dir(leaf).ok());
  ASSERT_TRUE(create_private_dir(leaf).ok());  // again: nothing to do
  // The parents made on the way are checked too, not just the leaf.
  for (const auto& dir : {root / "a", root / "a" / "b", leaf}) {
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
  }
  std::filesystem::create_directories(root / "file-parent");
  { std::ofstream(root / "plain-file") << "x"; }
  // An existing path counts as done only if it is a folder.
  EXPECT_FALSE(create_private_dir(root / "plain-file").ok());
}

}  // namespace
}  // namespace tervalon::shell
