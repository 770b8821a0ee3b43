#include "src/commands/book_file_reads.hpp"
#include "src/commands/book_file_size.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "src/commands/dispatch_app_command.hpp"
#include "tests/shell-fakes/fake_app.hpp"
#include "tests/support/sha256_hex.hpp"

namespace tervalon {
namespace {

namespace fs = std::filesystem;
using shell::Json;

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class BookFileReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(books());
    // Spans several of the host's 1 MiB hash pieces, with an uneven tail.
    for (int i = 0; i < 2'500'000; ++i) content += static_cast<char>((i * 31) ^ (i >> 9));
    write(books() / "book.bin", content);
  }

  fs::path data() const { return app.folders().app_data; }
  fs::path books() const { return data() / "books"; }
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  Result<std::vector<std::uint8_t>> range(std::string_view path, std::uint64_t offset, std::uint64_t length) {
    return read_book_range(app.file_scope(), data(), path, offset, length);
  }

  test_support::TempFolder temp;
  testing::FakeApp app{temp.path()};
  AppCommands commands;
  std::string content;
};

TEST_F(BookFileReadsTest, ReadsRangesOfABookFile) {
  struct Case {
    std::uint64_t offset;
    std::uint64_t length;
    std::string expected;
  };
  const std::uint64_t size = content.size();
  const Case cases[] = {
      {0, 5, content.substr(0, 5)},
      {1'048'570, 20, content.substr(1'048'570, 20)},  // across a MiB boundary
      {size - 7, 100, content.substr(size - 7)},       // the end is shorter
      {size, 10, ""},
      {size + 1'000, 10, ""},
      {123, 0, ""},
      {0, size, content},
  };
  for (const auto& c : cases) {
    auto bytes = range("books/book.bin", c.offset, c.length);
    ASSERT_TRUE(bytes) << c.offset << ": " << bytes.error();
    EXPECT_EQ(text_of(bytes.value()), c.expected) << c.offset << "+" << c.length;
  }
  // The forms the library's own records use name the same file.
  auto dotted = range("books/./book.bin", 0, 3);
  ASSERT_TRUE(dotted) << dotted.error();
  EXPECT_EQ(text_of(dotted.value()), content.substr(0, 3));
}

TEST_F(BookFileReadsTest, ReadsSeveralRangesWholeInOneCall) {
  const std::uint64_t size = content.size();
  struct Case {
    std::vector<BookRange> ranges;
    std::string expected;  // or the error
    bool read = true;
  };
  const Case cases[] = {
      {{{0, 5}, {1'048'570, 20}, {size - 7, 7}, {3, 2}},
       content.substr(0, 5) + content.substr(1'048'570, 20) + content.substr(size - 7) + content.substr(3, 2)},
      {{}, ""},
      {{{10, 0}, {size, 0}}, ""},
      {{{0, 5}, {size - 7, 8}}, "The book file ended before byte " + std::to_string(size + 1), false},
      {{{0, 2ull * 1024 * 1024}, {0, 2ull * 1024 * 1024 + 1}}, "A range of a book file may hold at most 4 MiB", false},
  };
  for (const auto& c : cases) {
    auto bytes = read_book_ranges(app.file_scope(), data(), "books/book.bin", c.ranges);
    if (c.read) {
      ASSERT_TRUE(bytes) << bytes.error();
      EXPECT_EQ(text_of(bytes.value()), c.expected);
    } else {
      ASSERT_FALSE(bytes) << c.expected;
      EXPECT_EQ(bytes.error(), c.expected);
    }
  }
  auto outside = read_book_ranges(app.file_scope(), data(), "tervalon.sqlite", std::vector<BookRange>{{0, 1}});
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), std::string(kNotBookFile) + ": tervalon.sqlite");
}

TEST_F(BookFileReadsTest, HashesTheWholeFileInTheHost) {
  auto digest = hash_book_file(app.file_scope(), data(), "books/book.bin");
  ASSERT_TRUE(digest) << digest.error();
  EXPECT_EQ(digest.value().size, content.size());
  EXPECT_EQ(digest.value().sha256, test_support::sha256_hex(content));

  write(books() / "empty.bin", "");
  auto empty = hash_book_file(app.file_scope(), data(), "books/empty.bin");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty.value().size, 0u);
  EXPECT_EQ(empty.value().sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  // The length alone, as the reader asks for it, without reading the file.
  EXPECT_EQ(book_file_size(app.file_scope(), data(), "books/book.bin").value(), content.size());
  EXPECT_EQ(book_file_size(app.file_scope(), data(), "books/empty.bin").value(), 0u);
}

TEST_F(BookFileReadsTest, RefusesEverythingButFilesInTheBooksFolder) {
  // Outside files the page must never reach: the reader's own, the library
  // database beside `books`, the web view's data, links leading out.
  const fs::path outside = temp.path() / "private.txt";
  write(outside, "secret");
  write(data() / "tervalon.sqlite", "database");
  fs::create_directories(app.folders().webview_data());
  write(app.folders().webview_data() / "cookies", "cookie");
  fs::create_symlink(outside, books() / "link-out.bin");
  fs::create_symlink(data() / "tervalon.sqlite", books() / "link-to-database.bin");
  fs::create_directories(books() / "folder.bin");
  app.file_scope().allow_picked(outside);  // picked by the reader: still not a book file

  const std::string not_book(kNotBookFile);
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"", not_book + ": "},
      {outside.string(), not_book + ": " + outside.string()},
      {(books() / "book.bin").string(), not_book + ": " + (books() / "book.bin").string()},  // absolute
      {"tervalon.sqlite", not_book + ": tervalon.sqlite"},
      {"books", not_book + ": books"},
      {"books/", not_book + ": books/"},
      {"books/../tervalon.sqlite", not_book + ": books/../tervalon.sqlite"},
      {"books/link-to-database.bin", not_book + ": books/link-to-database.bin"},
      {"books/link-out.bin", not_book + ": books/link-out.bin"},  // it leads to a picked file
      {"../../../private.txt", "forbidden path: " + (data() / "../../../private.txt").string()},
      {"books/../../../stranger.txt", "forbidden path: " + (data() / "books/../../../stranger.txt").string()},
      {"EBWebView/cookies", "forbidden path: " + (data() / "EBWebView/cookies").string()},
      {"books/missing.bin", "No such file or directory (os error 2)"},
      {"books/folder.bin", "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    auto bytes = range(c.path, 0, 4);
    ASSERT_FALSE(bytes) << c.path;
    EXPECT_EQ(bytes.error(), c.error) << c.path;
    auto digest = hash_book_file(app.file_scope(), data(), c.path);
    ASSERT_FALSE(digest) << c.path;
    EXPECT_EQ(digest.error(), c.error) << c.path;
    auto size = book_file_size(app.file_scope(), data(), c.path);
    ASSERT_FALSE(size) << c.path;
    EXPECT_EQ(size.error(), c.error) << c.path;
  }
  auto huge = range("books/book.bin", 0, kMaxBookRange + 1);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "A range of a book file may hold at most 4 MiB");
}

TEST_F(BookFileReadsTest, DispatcherAnswersOnTheRuntime) {
  testing::ReplyProbe range_probe;
  auto read = app.call("read_book_range", Json{{"path", "books/book.bin"}, {"offset", 10}, {"length", 6}}, range_probe);
  ASSERT_TRUE(commands.dispatch_app_command(read));
  EXPECT_EQ(text_of(range_probe.bytes()), content.substr(10, 6));

  testing::ReplyProbe hash_probe;
  auto hash = app.call("hash_book_file", Json{{"path", "books/book.bin"}}, hash_probe);
  ASSERT_TRUE(commands.dispatch_app_command(hash));
  EXPECT_EQ(hash_probe.value(), (Json{{"size", content.size()}, {"sha256", test_support::sha256_hex(content)}}));

  testing::ReplyProbe size_probe;
  auto size = app.call("book_file_size", Json{{"path", "books/book.bin"}}, size_probe);
  ASSERT_TRUE(commands.dispatch_app_command(size));
  EXPECT_EQ(size_probe.value(), Json(content.size()));

  struct Case {
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {Json{{"offset", 0}, {"length", 1}},
       "invalid args `path` for command `read_book_range`: command "
       "read_book_range missing required key path"},
      {Json{{"path", "books/book.bin"}, {"offset", -1}, {"length", 1}},
       "invalid args `offset` for command `read_book_range`: expected an "
       "unsigned integer"},
      {Json{{"path", "books/book.bin"}, {"offset", 0}, {"length", 1.5}},
       "invalid args `length` for command `read_book_range`: expected an "
       "unsigned integer"},
      {Json{{"path", "books/book.bin"}, {"offset", 0}},
       "invalid args `length` for command `read_book_range`: command "
       "read_book_range missing required key length"},
  };
  testing::ReplyProbe ranges_probe;
  auto ranges = app.call("read_book_ranges", Json{{"path", "books/book.bin"}, {"ranges", {{10, 6}, {0, 2}}}}, ranges_probe);
  ASSERT_TRUE(commands.dispatch_app_command(ranges));
  EXPECT_EQ(text_of(ranges_probe.bytes()), content.substr(10, 6) + content.substr(0, 2));
  const std::string not_pairs = "invalid args `ranges` for command `read_book_ranges`: expected a list of [offset, length] pairs";
  for (const Json& bad : {Json(5), Json{{"offset", 1}}, Json::array({Json::array({1})}), Json::array({Json::array({1, -2})}),
                          Json::array({Json::array({1, 2, 3})}), Json::array({Json::array({0.5, 2})})}) {
    testing::ReplyProbe probe;
    auto call = app.call("read_book_ranges", Json{{"path", "books/book.bin"}, {"ranges", bad}}, probe);
    ASSERT_TRUE(commands.dispatch_app_command(call));
    EXPECT_EQ(probe.error(), not_pairs) << bad.dump();
  }
  // The most ranges one call may ask for, and one more: refused before any is read.
  for (const std::size_t count : {kMaxBookRanges, kMaxBookRanges + 1}) {
    testing::ReplyProbe probe;
    Json many = Json::array();
    for (std::size_t i = 0; i < count; ++i) many.push_back(Json::array({i % 16, 1}));
    auto call = app.call("read_book_ranges", Json{{"path", "books/book.bin"}, {"ranges", many}}, probe);
    ASSERT_TRUE(commands.dispatch_app_command(call));
    if (count == kMaxBookRanges) {
      EXPECT_EQ(probe.bytes().size(), count);
    } else {
      EXPECT_EQ(probe.error(), "A call may ask for at most 4096 ranges of a book file");
    }
  }

  for (const auto& c : cases) {
    testing::ReplyProbe probe;
    auto call = app.call("read_book_range", c.args, probe);
    ASSERT_TRUE(commands.dispatch_app_command(call));
    EXPECT_EQ(probe.error(), c.error) << c.args.dump();
  }
}

}  // namespace
}  // namespace tervalon
