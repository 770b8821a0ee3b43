#include "src/commands/document_import.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "src/commands/dispatch_app_command.hpp"
#include "src/commands/document_source.hpp"
#include "tests/shell-fakes/fake_app.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/sha256_hex.hpp"

namespace tervalon {
namespace {

namespace fs = std::filesystem;
using shell::Json;

const std::string kId = "6f1c2a8e-9b7d-4c3e-8f21-0a1b2c3d4e5f";

TEST(DocumentId, AcceptsThirtySixHexDigitsOrHyphens) {
  struct Case {
    std::string text;
    bool id;
  };
  const Case cases[] = {
      {kId, true},
      {"6F1C2A8E-9B7D-4C3E-8F21-0A1B2C3D4E5F", true},
      {std::string(36, 'a'), true},
      {std::string(36, '-'), true},
      {std::string(35, 'a'), false},
      {std::string(37, 'a'), false},
      {"6f1c2a8e-9b7d-4c3e-8f21-0a1b2c3d4e5g", false},
      {"6f1c2a8e 9b7d-4c3e-8f21-0a1b2c3d4e5f", false},
      {"6f1c2a8e-9b7d-4c3e-8f21-0a1b2c3d4\xC3\xA9", false},  // 36 bytes with a non-ASCII letter
      {"../../../../../../../../../etc/passw", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_document_id(c.text), c.id) << c.text;
}

TEST(DocumentSource, ReadsPathsAndFileUrls) {
  struct Case {
    std::string uri;
    std::string path;  // or the refusal
    bool ok;
  };
  const Case cases[] = {
      {"/home/reader/My Book.pdf", "/home/reader/My Book.pdf", true},
      {"C:\\Users\\reader\\book.pdf", "C:\\Users\\reader\\book.pdf", true},  // one letter is a drive
      {"file:///home/reader/My%20Book.pdf", "/home/reader/My Book.pdf", true},
      {"file://localhost/home/a.pdf", "/home/a.pdf", true},
      {"FILE:///home/a.pdf?x=1#top", "/home/a.pdf", true},
      {"file:/home/a.pdf", "/home/a.pdf", true},
      {"https://example.test/a.pdf", "cannot use a URL to load files on desktop and iOS", false},
      {"ftp://example.test/a.pdf", "cannot use a URL to load files on desktop and iOS", false},
      {"file://server/share/a.pdf", "invalid file URL", false},
      {"file:///home/a%00.pdf", "invalid file URL", false},
      {"file:///home/100%25%2500.pdf", "/home/100%%00.pdf", true},  // escaped "%" before "00": no NUL
      {"file:///home/a%zz%4", "/home/a%zz%4", true},                 // a "%" without two hex digits stays
  };
  for (const auto& c : cases) {
    auto path = document_source_path(c.uri);
    ASSERT_EQ(path.ok(), c.ok) << c.uri;
    EXPECT_EQ(c.ok ? path.value().string() : path.error(), c.path) << c.uri;
  }
}

class DocumentImportTest : public ::testing::Test {
 protected:
  void SetUp() override { root = fs::canonical(temp.path()); }

  fs::path picked(const std::string& name, const std::string& content) {
    const fs::path path = root / name;
    std::ofstream(path, std::ios::binary) << content;
    app.file_scope().allow_picked(path);
    return path;
  }
  Result<ImportedDocument> import(const std::string& uri, const std::string& id = kId) {
    return import_native_document(app, uri, id);
  }
  fs::path books() const { return app.folders().app_data / "books"; }
  fs::path copy() const { return books() / (kId + ".bin"); }
  std::vector<std::string> book_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(books())) names.push_back(entry.path().filename().string());
    return names;
  }

  test_support::TempFolder temp;
  fs::path root;
  testing::FakeApp app{temp.path()};
  AppCommands commands;
};

TEST_F(DocumentImportTest, CopiesPickedDocumentsByteForByte) {
  std::string content;
  // Spans more of the copy's pieces than take turns at the hash, with an uneven tail.
  for (int i = 0; i < 2'200'000; ++i) content += static_cast<char>((i * 7) ^ (i >> 11));
  const fs::path book = picked("My Book.pdf", content);
  // What a host stopped half-way through the same copy would have left.
  fs::create_directories(books());
  std::ofstream(books() / (kId + ".bin.partial")) << "half a book";

  auto imported = import(book.string());
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ(imported.value().path, "books/" + kId + ".bin");
  EXPECT_EQ(imported.value().bytes, content.size());
  EXPECT_EQ(imported.value().sha256, test_support::sha256_hex(content)) << "the hash of the bytes copied";
  EXPECT_EQ(test_support::file_text(copy()), content);
  EXPECT_EQ(book_files(), std::vector<std::string>{kId + ".bin"}) << "a finished copy has its final name only";

  // A second copy with the same id replaces the first; a file URL names the same file.
  const fs::path small = picked("small.epub", "PK");
  auto again = import("file://" + (root / "small.epub").string());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again.value().bytes, 2u);
  EXPECT_EQ(test_support::file_text(copy()), "PK");

  const fs::path empty = picked("empty.pdf", "");
  auto none = import("file://" + root.string() + "/empty%2Epdf");
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(none.value().bytes, 0u);
  EXPECT_EQ(none.value().sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(fs::file_size(copy()), 0u);
}

TEST_F(DocumentImportTest, RefusesBeforeTouchingTheLibrary) {
  const fs::path book = picked("book.pdf", "%PDF-1.7");
  const fs::path unpicked = root / "private.txt";
  std::ofstream(unpicked) << "secret";
  const fs::path gone = picked("gone.pdf", "x");
  fs::remove(gone);
  // A picked file replaced by a folder before the import.
  const fs::path folder = picked("folder.pdf", "x");
  fs::remove(folder);
  fs::create_directory(folder);
  const fs::path pipe = root / "pipe.pdf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  app.file_scope().allow_picked(pipe);
  const fs::path saved = picked("saved.tervalon", "x");
  shell::FileScope& scope = app.file_scope();
  scope.allow_picked(root / "saved-only.tervalon", shell::PickedIn::save_dialog);
  std::ofstream(root / "saved-only.tervalon") << "x";

  struct Case {
    std::string uri;
    std::string id;
    std::string error;
  };
  const Case cases[] = {
      {book.string(), "not-an-id", "Invalid document ID"},
      {book.string(), kId + "0", "Invalid document ID"},
      {"https://example.test/book.pdf", kId, "cannot use a URL to load files on desktop and iOS"},
      {"file://server/book.pdf", kId, "invalid file URL"},
      {unpicked.string(), kId, std::string(kNotPickedDocument)},
      {(root / "saved-only.tervalon").string(), kId, std::string(kNotPickedDocument)},
      {"/etc/passwd", kId, std::string(kNotPickedDocument)},
      {gone.string(), kId, "No such file or directory (os error 2)"},
      {folder.string(), kId, "Is a directory (os error 21)"},
      {pipe.string(), kId, "not a regular file"},  // and it did not hang
  };
  for (const auto& c : cases) {
    auto imported = import(c.uri, c.id);
    ASSERT_FALSE(imported) << c.uri;
    EXPECT_EQ(imported.error(), c.error) << c.uri;
  }
  EXPECT_FALSE(fs::exists(app.folders().app_data));
  (void)saved;
}

TEST_F(DocumentImportTest, AFailingReadLeavesNoCopy) {
  // Reading the process's own memory at offset 0 fails: the page is never mapped.
  app.file_scope().allow_picked("/proc/self/mem");
  fs::create_directories(books());
  std::ofstream(copy()) << "an older copy";
  auto imported = import("/proc/self/mem");
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error(), "Input/output error (os error 5)");
  EXPECT_EQ(book_files(), std::vector<std::string>{}) << "neither the copy nor its unfinished file";
}

TEST_F(DocumentImportTest, RefusesASourcePastTheLimitBeforeCopyingAByte) {
  const fs::path package = picked("Study.marginpkg", std::string(4097, 'x'));
  auto refused = import_native_document(app, package.string(), kId, 4096);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kDocumentTooLarge);
  EXPECT_FALSE(fs::exists(app.folders().app_data)) << "nothing of the library was touched";

  auto taken = import_native_document(app, package.string(), kId, 4097);
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(taken.value().bytes, 4097u);

  // Through the door: the limit is an optional unsigned integer.
  testing::ReplyProbe probe;
  auto call = app.call("import_native_document", Json{{"uri", package.string()}, {"id", kId}, {"maxBytes", 10}}, probe);
  ASSERT_TRUE(commands.dispatch_app_command(call));
  EXPECT_EQ(probe.error(), kDocumentTooLarge);
  testing::ReplyProbe wrong;
  auto badly = app.call("import_native_document", Json{{"uri", package.string()}, {"id", kId}, {"maxBytes", -1}}, wrong);
  ASSERT_TRUE(commands.dispatch_app_command(badly));
  EXPECT_EQ(wrong.error(), "invalid args `maxBytes` for command `import_native_document`: invalid type: integer `-1`, "
                           "expected an unsigned integer");
}

TEST_F(DocumentImportTest, DispatcherAnswersThePathCountAndHash) {
  const fs::path book = picked("book.pdf", "%PDF-1.7");
  testing::ReplyProbe probe;
  auto call = app.call("import_native_document", Json{{"uri", book.string()}, {"id", kId}}, probe);
  ASSERT_TRUE(commands.dispatch_app_command(call));
  EXPECT_EQ(probe.value().dump(), "[\"books/" + kId + ".bin\",8,\"" + test_support::sha256_hex("%PDF-1.7") + "\"]");
}

}  // namespace
}  // namespace tervalon
