/*
 * Checks which paths a FileScope lets through, using real folders and symbolic links under a
 * temporary root. The fixture lays out application folders, a denied web view folder inside them
 * and a folder outside, then joins them by links, so a path's spelling and its target can
 * disagree. Each test asks the scope about such paths and compares the verdict, the resolved path
 * or the refusal text. The later tests add picks from dialogs, which widen the scope object that
 * received them and no other.
 */
#include "platform/shell/file_scope.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/shell-fakes/fake_app.hpp"

namespace tervalon::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Holds the scope in an optional because it can be built only after SetUp has worked out the
// folders.
class FileScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scope answers with resolved paths, so the expected ones must start from a resolved root
    // too.
    root = fs::canonical(temp.path());
    folders = testing::folders_below(root);
    data = folders.app_data;
    outside = root / "outside";
    fs::create_directories(data / "books");
    fs::create_directories(folders.webview_data() / "Default");
    fs::create_directories(outside / "folder");
    std::ofstream(outside / "secret.txt") << "private";
    std::ofstream(outside / "folder" / "inner.txt") << "inner";
    // Three links under the data folder: one leads out of the scope, one to another allowed
    // folder, and one into the denied web view folder.
    fs::create_directory_symlink(outside, data / "escape");
    fs::create_directory_symlink(data / "books", data / "shelf");
    fs::create_directory_symlink(folders.webview_data(), data / "sneaky");
    scope.emplace(folders);
  }

  test_support::TempFolder temp;
  fs::path root, data, outside;
  Folders folders;
  std::optional<FileScope> scope;
};

TEST_F(FileScopeTest, AllowsTheApplicationFoldersAndRefusesEverythingElse) {
  struct Case {
    fs::path path;
    bool allowed;
  };
  // Allowed and denied paths are told apart by whole components after links and dots are resolved,
  // so "EBWebViewOld" passes while "books/../EBWebView" does not. The last row needs the "s"
  // suffix: a plain literal would end at its zero byte and leave only "/x".
  const Case cases[] = {
      {data, true},
      {data / "books" / "new.bin", true},  // need not exist yet
      {folders.app_config / "settings", true},
      {folders.app_cache, true},
      {folders.app_log / "today.log", true},
      {data / "EBWebViewOld" / "file", true},  // a sibling with a longer name is not the web view folder
      {folders.webview_data(), false},
      {folders.webview_data() / "Default" / "Local Storage", false},
      {data / "books" / ".." / "EBWebView" / "x", false},
      {fs::path(data.string() + "//EBWebView///x"), false},
      {data / "." / "EBWebView", false},
      {data / "sneaky" / "Default", false},  // symlink into the denied folder
      {data / ".." / ".." / "outside" / "secret.txt", false},
      {data / "escape" / "secret.txt", false},  // symlink out of the scope
      {outside / "secret.txt", false},
      {root, false},
      {"/etc/passwd", false},
      {"relative/file", false},
      {fs::path(data.string() + "/x\0/../../../etc"s), false},
  };
  for (const auto& c : cases) {
    auto checked = scope->check(c.path);
    EXPECT_EQ(checked.ok(), c.allowed) << c.path;
    if (!c.allowed && !checked) {
      // The message carries the path as it was asked for, not where a link led.
      EXPECT_EQ(checked.error(), "forbidden path: " + c.path.string());
    }
  }
}

TEST_F(FileScopeTest, AnswersThePathItResolved) {
  auto via_link = scope->check(data / "shelf" / "a.bin");
  ASSERT_TRUE(via_link);
  EXPECT_EQ(via_link.value(), data / "books" / "a.bin");
  // The double slash, the dot, "x/.." and the trailing slash all fold away, leaving books/b.bin.
  // Neither "x" nor the file has to exist.
  auto folded = scope->check(fs::path(data.string() + "//books/./x/../b.bin/"));
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded.value(), data / "books" / "b.bin");
}

TEST_F(FileScopeTest, AWholeReadNeverReachesABookFile) {
  std::ofstream(data / "books" / "a.pdf") << "%PDF";
  fs::create_directory_symlink(data / "books" / "a.pdf", data / "note.pdf");
  // Five ways to the books folder or the file in it, among them a link whose own name lies outside
  // it. An ordinary check passes for each, and only the whole read is refused.
  for (const fs::path& path : {data / "books" / "a.pdf", data / "shelf" / "a.pdf", data / "note.pdf",
                               data / "x" / ".." / "books" / "a.pdf", data / "books"}) {
    EXPECT_TRUE(scope->check(path)) << path;
    auto whole = scope->check(path, Access::whole_read);
    ASSERT_FALSE(whole) << path;
    EXPECT_EQ(whole.error(), std::string(kBookFilesReadInRanges) + path.string());
  }
  // The name merely begins with "books", so the rule for that folder does not reach it.
  EXPECT_TRUE(scope->check(data / "books-old" / "a.pdf", Access::whole_read));
  EXPECT_TRUE(scope->check(folders.app_config / "settings", Access::whole_read));
}

TEST_F(FileScopeTest, PickedPathsJoinTheScopeButNeverTheWebViewFolder) {
  const fs::path secret = outside / "secret.txt";
  const fs::path saved = outside / "export.tervalon";  // a save target need not exist
  // Shows that the later success comes from the pick.
  ASSERT_FALSE(scope->check(secret));

  scope->allow_picked(secret);
  scope->allow_picked(saved, PickedIn::save_dialog);
  scope->allow_picked(outside / "folder");
  // The denial of the web view folder outranks a pick, as the last check shows.
  scope->allow_picked(folders.webview_data() / "Default");

  EXPECT_TRUE(scope->check(secret));
  EXPECT_TRUE(scope->check(saved));
  EXPECT_TRUE(scope->check(outside / "folder" / "inner.txt"));
  EXPECT_TRUE(scope->check(data / "escape" / "secret.txt"));  // the same file by a link
  // Picking a file opens that file alone and not its siblings, while a picked folder opens what
  // lies in it.
  EXPECT_FALSE(scope->check(outside / "other.txt"));
  EXPECT_FALSE(scope->check(folders.webview_data() / "Default" / "Cookies"));
}

TEST_F(FileScopeTest, OnlyOpenDialogFilesCountAsPickedDocuments) {
  const fs::path secret = outside / "secret.txt";
  const fs::path saved = outside / "export.tervalon";
  // The file exists, so its absence cannot be why it is not counted as picked.
  std::ofstream(saved) << "x";
  scope->allow_picked(saved, PickedIn::save_dialog);
  scope->allow_picked(outside / "folder");
  EXPECT_FALSE(scope->is_picked(secret));
  EXPECT_FALSE(scope->is_picked(saved));
  EXPECT_FALSE(scope->is_picked(outside / "folder" / "inner.txt"));

  scope->allow_picked(secret);
  EXPECT_TRUE(scope->is_picked(secret));
  EXPECT_TRUE(scope->is_picked(data / "escape" / "secret.txt"));
}

TEST_F(FileScopeTest, AFreshScopeForgetsPicks) {
  scope->allow_picked(outside / "secret.txt");
  // Built from the same folders, it still refuses the path: picks live in the scope object and are
  // not written down for the next one.
  FileScope next_run(folders);
  EXPECT_FALSE(next_run.check(outside / "secret.txt"));
}

}  // namespace
}  // namespace tervalon::shell
