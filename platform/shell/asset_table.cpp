/*
 * Turns a request path into the decoded bytes and content type of an embedded file. serve_asset
 * cleans the path once, then tries a list of candidates, each normalised to a key and looked up in
 * the index. The first one that exists and decodes wins, and its key and bytes decide the content
 * type. The size query shares the same cleaning and key steps, so both functions agree on which
 * file a path names first.
 */
#include "platform/shell/asset_table.hpp"

#include <array>
#include <utility>

#include <brotli/decode.h>

#include "platform/shell/text_codec.hpp"

namespace tervalon::shell {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The length check comes first, so content shorter than offset plus signature is a plain mismatch
// and the loop never reads past the end.
bool starts_with_bytes(std::span<const std::uint8_t> content, std::string_view signature, std::size_t offset = 0) {
  if (content.size() < offset + signature.size()) return false;
  for (std::size_t i = 0; i < signature.size(); ++i) {
    // Plain char may be signed, and a byte such as 0x89 would then compare as negative and never
    // match without the cast.
    if (content[offset + i] != static_cast<std::uint8_t>(signature[i])) return false;
  }
  return true;
}

// Binary formats worth naming; text formats are left to the extension.
std::optional<std::string> sniff(std::span<const std::uint8_t> content) {
  using namespace std::string_view_literals;
  struct Signature {
    std::string_view bytes;
    std::size_t offset;
    const char* mime;
  };
  // The sv suffix keeps embedded NUL bytes. Built from a bare C string, "\0asm" would have length
  // zero and match all content.
  static constexpr std::array signatures{
      Signature{"\0asm"sv, 0, "application/wasm"},
      Signature{"\x89PNG\r\n\x1a\n"sv, 0, "image/png"},
      Signature{"\xFF\xD8\xFF"sv, 0, "image/jpeg"},
      Signature{"GIF8"sv, 0, "image/gif"},
      Signature{"WEBP"sv, 8, "image/webp"},
      Signature{"\0\0\1\0"sv, 0, "image/x-icon"},
      Signature{"wOFF"sv, 0, "font/woff"},
      Signature{"wOF2"sv, 0, "font/woff2"},
      Signature{"OTTO"sv, 0, "font/otf"},
      Signature{"\0\1\0\0\0"sv, 0, "font/ttf"},
      Signature{"%PDF-"sv, 0, "application/pdf"},
      Signature{"PK\3\4"sv, 0, "application/zip"},
      Signature{"\x1F\x8B"sv, 0, "application/gzip"},
  };
  for (const auto& signature : signatures) {
    if (starts_with_bytes(content, signature.bytes, signature.offset)) {
      // WEBP is the one entry at offset 8. Its marker counts only inside a RIFF container, whose
      // own tag sits at offset 0.
      if (signature.offset == 8 && !starts_with_bytes(content, "RIFF")) continue;
      return std::string(signature.mime);
    }
  }
  return std::nullopt;
}

// Only the last path segment is searched, so a dot in a folder name is no extension. The match is
// case-sensitive. A name without a dot is octet-stream, while an unknown extension falls back to
// text/html.
std::string mime_from_extension(std::string_view path) {
  const auto slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string_view extension = name.substr(dot + 1);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> table{{
      {"js", "text/javascript"},   {"mjs", "text/javascript"},
      {"css", "text/css"},         {"less", "text/css"},
      {"sass", "text/css"},        {"styl", "text/css"},
      {"html", "text/html"},       {"json", "application/json"},
      {"jsonld", "application/ld+json"}, {"svg", "image/svg+xml"},
      {"txt", "text/plain"},       {"csv", "text/csv"},
      {"ico", "image/vnd.microsoft.icon"}, {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},  {"bin", "application/octet-stream"},
  }};
  for (const auto& [known, mime] : table) {
    if (extension == known) return std::string(mime);
  }
  return "text/html";
}

// The lookup key of a candidate: one leading "/", and backslashes or runs of
// slashes collapsed into one separator.
std::string asset_key(std::string_view candidate) {
  // Starting with "/" keeps key.back() valid and swallows a leading separator of the candidate:
  // "\a//b" becomes "/a/b".
  std::string key = "/";
  for (char c : candidate) {
    if (c == '\\') c = '/';
    if (c == '/' && key.back() == '/') continue;
    key.push_back(c);
  }
  return key;
}

}  // namespace

AssetTable::AssetTable(std::span<const AssetRecord> records) {
  index_.reserve(records.size());
  // The index holds views and copies no bytes. For a duplicate path, emplace keeps the first
  // record.
  for (const auto& record : records) index_.emplace(record.path, record.data);
}

std::optional<Bytes> AssetTable::find_asset(std::string_view key) const {
  const auto found = index_.find(key);
  if (found == index_.end()) return std::nullopt;
  const auto compressed = found->second;

  // The unique_ptr destroys the decoder on every way out of the loop.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  Bytes plain;
  plain.reserve(compressed.size());
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  std::array<std::uint8_t, 64 * 1024> chunk{};
  for (;;) {
    // The output window starts afresh each pass, while next_in and available_in carry the input
    // position on from one pass to the next.
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const auto status =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    plain.insert(plain.end(), chunk.data(), next_out);
    // Bytes left over after the end of the stream make the whole asset a miss.
    if (status == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0 ? std::optional(std::move(plain)) : std::nullopt;
    if (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // an error, or a stream that ends early
  }
}

std::optional<std::size_t> AssetTable::stored_size(std::string_view key) const {
  const auto found = index_.find(key);
  if (found == index_.end()) return std::nullopt;
  return found->second.size();
}

std::string asset_mime_type(std::string_view path, std::span<const std::uint8_t> content) {
  // SVG is text without a signature in the table, so the extension settles it before sniffing.
  if (ends_with(path, ".svg")) return "image/svg+xml";
  if (auto sniffed = sniff(content)) return *sniffed;
  return mime_from_extension(path);
}

namespace {

// The request path as the first candidate: one trailing "/" dropped,
// percent-decoded, and without its leading "/" ("index.html" when empty).
std::string first_candidate(std::string_view request_path) {
  std::string_view trimmed = request_path;
  // "/" becomes empty here and so ends as index.html; "/book/" ends as "book".
  if (ends_with(trimmed, "/")) trimmed.remove_suffix(1);
  std::string path = to_valid_utf8(percent_decode(trimmed));
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  return path;
}

}  // namespace

std::size_t stored_size(const AssetTable& assets, std::string_view request_path) {
  return assets.stored_size(asset_key(first_candidate(request_path))).value_or(0);
}

Result<ServedAsset> serve_asset(const AssetTable& assets, std::string_view request_path) {
  const std::string path = first_candidate(request_path);
  // For "about" the keys are /about, /about.html, /about/index.html and /index.html. The error
  // below is therefore reached only when index.html itself is absent or does not decode.
  for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    const std::string key = asset_key(candidate);
    auto body = assets.find_asset(key);
    if (!body) continue;
    // The type follows the candidate that was found, not the request: "about" served from
    // /about.html is typed by the .html key.
    std::string mime = asset_mime_type(key, *body);
    // Pages go out as UTF-8 text; other files served as text/html (data files
    // without a known extension) keep their bytes.
    if (ends_with(key, ".html")) {
      const std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
      std::string valid = to_valid_utf8(text);
      body->assign(valid.begin(), valid.end());
    }
    return ServedAsset{std::move(*body), std::move(mime)};
  }
  return fail("asset not found: " + path);
}

}  // namespace tervalon::shell
