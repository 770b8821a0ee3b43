#include "src/commands/unfinished_imports.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <set>

#include "native-storage/storage_request.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/temp_folder.hpp"

namespace tervalon {
namespace {

namespace fs = std::filesystem;
using storage::Json;

const std::string kOwner = "0b7e6c1d-2f3a-4b5c-8d9e-0f1a2b3c4d5e";
// A document id made of one hex digit.
std::string id(char digit) { return std::string(8, digit) + "-1111-4222-8333-" + std::string(12, digit); }

timespec now() {
  timespec time{};
  clock_gettime(CLOCK_REALTIME, &time);
  return time;
}

class UnfinishedImportsTest : public ::testing::Test {
 protected:
  fs::path books() const { return app_data / "books"; }

  void file(const fs::path& path, const std::string& content = "%PDF-1.7") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  std::set<std::string> book_files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(books())) names.insert(entry.path().filename().string());
    return names;
  }
  // Writes through the store as the page does, with the library bound to `kOwner`.
  void store(const std::string& action, const Json& args) {
    auto done = storage::run_local_storage_request(app_data, action, args);
    ASSERT_TRUE(done) << done.error();
  }
  void store_book(const std::string& book_id, const std::string& file_path) {
    store("put", {{"table", "books"},
                  {"expectedOwner", kOwner},
                  {"values", Json::array({{{"id", book_id}, {"title", "A book"}, {"filePath", file_path}}})}});
  }

  test_support::TempFolder temp;
  fs::path app_data = temp.path() / "app.tervalon.orvessa";
};

TEST_F(UnfinishedImportsTest, RemovesOnlyCopiesNoRecordOfAnyAccountNames) {
  store("bind", {{"userId", kOwner}});
  store_book(id('a'), "books/" + id('a') + ".bin");
  store_book(id('7'), "books/" + id('7') + "-" + id('8') + ".bin");
  // Named only outside the books table: a sync record keeps it too.
  store("put", {{"table", "syncRecords"},
                {"values", Json::array({{{"type", "book"}, {"id", id('b')}, {"data", {{"file", id('b') + ".bin"}}}}})}});

  const fs::path outside = temp.path() / "outside.pdf";
  file(outside);
  struct Case {
    std::string name;
    bool removed;
    std::string why;
  };
  const Case cases[] = {
      {id('a') + ".bin", false, "the book's file"},
      {id('b') + ".bin", false, "named by a sync record"},
      {id('c') + ".bin", true, "a finished copy no record names"},
      {id('d') + ".bin.partial", true, "an unfinished copy"},
      {id('a') + ".bin.partial", true, "an unfinished copy beside a book's file"},
      {id('e') + "-" + id('f') + ".bin", true, "a file the page wrote itself, stopped before its record"},
      {id('7') + "-" + id('8') + ".bin", false, "a file the page wrote itself for a book"},
      {id('e') + "-" + id('f') + ".bin.partial", false, "not a name the page writes"},
      {id('e') + "-short.bin", false, "not a file the page wrote"},
      {"notes.txt", false, "not a copy's name"},
      {id('1') + ".BIN", false, "not a copy's name"},
  };
  for (const auto& c : cases) file(books() / c.name);
  fs::create_directory(books() / (id('2') + ".bin"));
  fs::create_symlink(outside, books() / (id('3') + ".bin"));
  file(app_data / (id('4') + ".bin"));
  file(books() / (id('5') + ".bin.partial"));
  const timespec started = now();
  // Changed after the start: not left by an earlier run.
  const timespec later[2] = {{started.tv_sec + 60, 0}, {started.tv_sec + 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (books() / (id('5') + ".bin.partial")).c_str(), later, 0), 0);

  auto outcome = remove_unfinished_imports(app_data, started);
  std::set<std::string> removed(outcome.removed.begin(), outcome.removed.end());
  std::set<std::string> expected_left = {id('2') + ".bin", id('3') + ".bin", id('5') + ".bin.partial"};
  for (const auto& c : cases) {
    EXPECT_EQ(removed.contains(c.name), c.removed) << c.why << ": " << c.name;
    if (!c.removed) expected_left.insert(c.name);
  }
  EXPECT_EQ(book_files(), expected_left);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(app_data / (id('4') + ".bin")));
  EXPECT_EQ(test_support::file_text(books() / (id('a') + ".bin")), "%PDF-1.7");
}

TEST_F(UnfinishedImportsTest, WithoutAReadableLibraryFinishedCopiesStay) {
  const std::string finished = id('c') + ".bin";
  const std::string unfinished = id('d') + ".bin.partial";
  file(books() / finished);
  file(books() / unfinished);

  // No library yet: nothing can name a partial copy, but a finished one may be
  // a book whose library is gone for now.
  auto without = remove_unfinished_imports(app_data, now());
  EXPECT_EQ(without.removed, std::vector<std::string>{unfinished});
  EXPECT_EQ(book_files(), std::set<std::string>{finished});
  without = {};

  // A library that cannot be read tells nothing: everything stays.
  file(books() / unfinished);
  file(app_data / storage::kDatabaseFileName, std::string(4096, 'x'));
  auto unreadable = remove_unfinished_imports(app_data, now());
  EXPECT_TRUE(unreadable.removed.empty());
  EXPECT_EQ(book_files(), (std::set<std::string>{finished, unfinished}));
}

TEST_F(UnfinishedImportsTest, AHostRunningOnTheFolderKeepsItsCopies) {
  store("bind", {{"userId", kOwner}});
  const std::string copy = id('c') + ".bin.partial";
  file(books() / copy);
  auto first = remove_unfinished_imports(app_data, now());
  ASSERT_TRUE(first.claim);

  // The first host is importing: its copy is under way when a second one starts.
  file(books() / copy);
  auto second = remove_unfinished_imports(app_data, now());
  EXPECT_TRUE(second.removed.empty());
  EXPECT_TRUE(second.claim) << "the second host shares the claim";
  first = {};
  auto third = remove_unfinished_imports(app_data, now());
  EXPECT_TRUE(third.removed.empty()) << "the second host still runs";
  second = {};
  third = {};

  auto alone = remove_unfinished_imports(app_data, now());
  EXPECT_EQ(alone.removed, std::vector<std::string>{copy});
}

}  // namespace
}  // namespace tervalon
