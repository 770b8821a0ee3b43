/*
 * Checks how a request path becomes a response from a table of Brotli-compressed files. Test
 * contents are compressed at run time and owned by a fixture, which hands them to the table as
 * records that view its storage. Requests then go either through serve_asset, which tidies the
 * path and falls back to the page, or through the table's own lookups, which take a key exactly as
 * stored. The size test follows the same two routes but compares compressed lengths instead of
 * contents.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/shell/asset_table.hpp"

namespace tervalon::shell {
namespace {

using namespace std::string_literals;

// Compresses into a buffer of worst-case size. The encoder reads size as the capacity and writes
// back the length used, so the resize has to come after the call. Without it the stream would end
// in unused zero bytes, and the FindAsset test shows that even one extra byte makes an entry a
// miss.
std::vector<std::uint8_t> compress(const std::string& plain) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// A small store shaped like the interface's build output.
using Files = std::vector<std::pair<std::string, std::string>>;

// Owns the compressed files together with the table built over them. The three members are filled
// in order, since the records view the entries and the table is built from the records. A
// member-wise copy would leave the copied records viewing the source's entries; interface_files
// avoids that by returning a temporary that C++17 builds in place.
class AssetFixture {
 public:
  // The page is added after the caller's files. Passing false for with_index leaves it out, which
  // gives a table whose last fallback has nothing to return.
  explicit AssetFixture(Files files, bool with_index = true) {
    if (with_index) files.emplace_back("/index.html", "<!doctype html><title>page</title>");
    for (auto& [path, plain] : files) entries_.push_back({path, compress(plain)});
    for (const auto& entry : entries_) records_.push_back({entry.path, entry.stream});
    table_ = AssetTable(records_);
  }
  // Stores the bytes as given, without compressing them, so a test can plant a stream that is cut
  // short, has bytes left over or is not Brotli at all.
  void add_raw(std::string path, std::vector<std::uint8_t> stream) {
    entries_.push_back({std::move(path), std::move(stream)});
    // The loop below adds a record for each entry again, so without this the earlier files would
    // be listed twice.
    records_.clear();
    for (const auto& entry : entries_) records_.push_back({entry.path, entry.stream});
    table_ = AssetTable(records_);
  }
  const AssetTable& table() const { return table_; }

 private:
  struct Entry {
    std::string path;
    std::vector<std::uint8_t> stream;
  };
  std::deque<Entry> entries_;  // stable addresses for the records' views
  std::vector<AssetRecord> records_;
  AssetTable table_;
};

// The s suffix takes the length from the literal, so zero bytes count and this string has 8 bytes.
// Built from a plain char pointer it would stop at the first zero and be empty.
const std::string kWasm = "\0asm\1\0\0\0"s;
const std::string kTtf = "\0\1\0\0\0\x10\0\x80"s;
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;
const std::string kBcmap = "\xE0\x01\x02\x03binary cmap"s;

// There is a /docs.html but no /docs, and a /guide/index.html but no /guide, so those requests can
// only succeed through the fallback steps. The constructor adds /index.html.
AssetFixture interface_files() {
  return AssetFixture(Files{
      {"/assets/index-abc12345.js", "export const a = 1;"},
      {"/assets/pdf.worker-abc12345.mjs", "self.onmessage = () => {};"},
      {"/assets/index-abc12345.css", "body{}"},
      {"/icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"/icon-192.png", kPng},
      {"/manifest.webmanifest", "{\"name\":\"Tervalon - Orvessa\"}"},
      {"/pdfjs/wasm/openjpeg.wasm", kWasm},
      {"/pdfjs/cmaps/UniJIS-UTF8-V.bcmap", kBcmap},
      {"/pdfjs/cmaps/LICENSE", "licence text"},
      {"/fonts/NotoSans-Regular.ttf", kTtf},
      {"/fonts/SOURCES.md", "# sources"},
      {"/data.json", "{}"},
      {"/docs.html", "<p>docs</p>"},
      {"/guide/index.html", "<p>guide</p>"},
      {"/notes.txt", "plain"},
  });
}

// The body is a std::string because some contents hold zero bytes, which a char pointer would cut
// off.
struct ServeCase {
  const char* request;
  std::string body;
  const char* mime;
};

TEST(ServeAsset, ResolvesPathsWithFallbacksAndContentTypes) {
  const auto files = interface_files();
  const std::string page = "<!doctype html><title>page</title>";
  // Percent escapes are decoded before lookup: %53 is S, so Noto%53ans finds NotoSans. A file
  // without an extension, such as LICENSE, goes out as application/octet-stream, while an unknown
  // extension gives text/html.
  const ServeCase cases[] = {
      {"/", page, "text/html"},
      {"", page, "text/html"},
      {"/index.html", page, "text/html"},
      {"/assets/", page, "text/html"},        // /assets, /assets.html, /assets/index.html, then the page
      {"/library/123", page, "text/html"},    // in-app routes get the page with success
      {"/Index.html", page, "text/html"},     // another letter case is not the stored path
      {"/docs", "<p>docs</p>", "text/html"},  // path + ".html"
      {"/guide/", "<p>guide</p>", "text/html"},  // path + "/index.html"
      {"/fonts/Noto%53ans-Regular.ttf", kTtf, "font/ttf"},
      {"/assets/index-abc12345.js", "export const a = 1;", "text/javascript"},
      {"/assets/pdf.worker-abc12345.mjs", "self.onmessage = () => {};", "text/javascript"},
      {"/assets/index-abc12345.css", "body{}", "text/css"},
      {"/icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"/icon-192.png", kPng, "image/png"},
      {"/pdfjs/wasm/openjpeg.wasm", kWasm, "application/wasm"},
      {"/pdfjs/cmaps/UniJIS-UTF8-V.bcmap", kBcmap, "text/html"},  // unknown extension, bytes kept
      {"/pdfjs/cmaps/LICENSE", "licence text", "application/octet-stream"},
      {"/manifest.webmanifest", "{\"name\":\"Tervalon - Orvessa\"}", "text/html"},
      {"/fonts/SOURCES.md", "# sources", "text/html"},
      {"/data.json", "{}", "application/json"},
      {"/notes.txt", "plain", "text/plain"},
      {"//assets\\index-abc12345.css", "body{}", "text/css"},  // backslashes and repeated slashes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto served = serve_asset(files.table(), c.request);
    ASSERT_TRUE(served.ok()) << served.error();
    EXPECT_EQ(std::string(served.value().body.begin(), served.value().body.end()), c.body);
    EXPECT_EQ(served.value().mime_type, c.mime);
  }
}

// Invalid bytes in a page become U+FFFD, which is EF BF BD in UTF-8. C3 opens a two-byte sequence
// but a space follows, so C3 alone is replaced and the space stays. FF cannot occur in UTF-8 at
// all. E2 82 AC is complete and passes unchanged.
TEST(ServeAsset, PagesGoOutAsValidUtf8) {
  AssetFixture files(Files{{"/broken.html", "caf\xC3 \xFF ok \xE2\x82\xAC"}});
  auto served = serve_asset(files.table(), "/broken.html");
  ASSERT_TRUE(served.ok());
  EXPECT_EQ(std::string(served.value().body.begin(), served.value().body.end()),
            "caf\xEF\xBF\xBD \xEF\xBF\xBD ok \xE2\x82\xAC");
}

// With no /index.html the chain of fallbacks ends in an error. Its text names the path without the
// leading slash.
TEST(ServeAsset, FailsOnlyWithoutThePage) {
  AssetFixture files(Files{{"/app.js", "1"}}, /*with_index=*/false);
  auto served = serve_asset(files.table(), "/missing/file.js");
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error(), "asset not found: missing/file.js");
}

TEST(FindAsset, MatchesWholeKeysAndTreatsBadStreamsAsMisses) {
  auto files = interface_files();
  auto truncated = compress(std::string(5000, 'x') + "tail");
  // Half the stream is gone, so the decoder runs out of input before it reaches the end.
  truncated.resize(truncated.size() / 2);
  files.add_raw("/truncated.js", truncated);
  auto trailing = compress("body");
  // The stream is complete up to here, so the body itself could be decoded; the leftover byte
  // alone must turn the entry into a miss.
  trailing.push_back(0x42);
  files.add_raw("/trailing.js", trailing);
  files.add_raw("/garbage.js", {0xFF, 0xFF, 0xFF, 0xFF});

  EXPECT_TRUE(files.table().find_asset("/data.json").has_value());
  EXPECT_FALSE(files.table().find_asset("data.json").has_value());
  EXPECT_FALSE(files.table().find_asset("/data.jso").has_value());
  EXPECT_FALSE(files.table().find_asset("/truncated.js").has_value());
  EXPECT_FALSE(files.table().find_asset("/trailing.js").has_value());
  EXPECT_FALSE(files.table().find_asset("/garbage.js").has_value());
  // A stored stream that does not decode falls through to the page.
  auto served = serve_asset(files.table(), "/garbage.js");
  ASSERT_TRUE(served.ok());
  // A .js file would go out as text/javascript, so this type shows that the page was served
  // instead.
  EXPECT_EQ(served.value().mime_type, "text/html");
}

TEST(FindAsset, DecodesLargeStreamsWhole) {
  std::string plain;
  // The products stay within int: the largest is 199999 * 7919 = 1583792081, below 2147483647.
  for (int i = 0; i < 200000; ++i) plain += std::to_string(i * 7919 % 10007) + ",";
  AssetFixture files(Files{{"/fonts/big.otf", "OTTO" + plain}});
  auto found = files.table().find_asset("/fonts/big.otf");
  ASSERT_TRUE(found.has_value());
  // The four extra bytes are the OTTO prefix.
  EXPECT_EQ(found->size(), plain.size() + 4);
  EXPECT_EQ(asset_mime_type("/fonts/big.otf", *found), "font/otf");
}

// What the scheme weighs before choosing where to decode: the stored stream of
// the file that the path itself names, found as serving finds it; a path that
// names no file weighs nothing, since it ends at the page.
TEST(StoredSize, WeighsTheNamedFileWithoutDecodingIt) {
  std::string plain;
  for (int i = 0; i < 20000; ++i) plain += std::to_string(i * 7919 % 10007) + ",";
  AssetFixture files(Files{{"/fonts/big.otf", "OTTO" + plain}, {"/app.js", "1"}});
  const auto big = files.table().stored_size("/fonts/big.otf");
  ASSERT_TRUE(big.has_value());
  EXPECT_GT(*big, files.table().stored_size("/app.js").value());
  // These spellings all reduce to /fonts/big.otf: the trailing slash is dropped, %69 becomes i,
  // the backslash becomes a slash and the doubled slash is merged.
  for (const char* request : {"/fonts/big.otf", "/fonts/big.otf/", "/fonts/b%69g.otf", "//fonts\\big.otf"}) {
    EXPECT_EQ(stored_size(files.table(), request), *big) << request;
  }
  // An in-app route, another letter case, a missing extension and a bare folder all count as
  // naming no file.
  for (const char* request : {"/library/123", "/Fonts/big.otf", "/fonts/big", "/fonts/"}) {
    EXPECT_EQ(stored_size(files.table(), request), 0u) << request;
  }
  // The root request names the page itself, so it weighs the page's stream and not zero.
  EXPECT_EQ(stored_size(files.table(), "/"), files.table().stored_size("/index.html").value());
}

}  // namespace
}  // namespace tervalon::shell
