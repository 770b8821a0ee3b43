#pragma once
// The interface's files compiled into the executable, each one complete Brotli
// stream under its path ("/index.html", "/assets/index-....js"), and the rule
// that turns a request of the web view into one of them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/result.hpp"
#include "platform/shell/invocation.hpp"

namespace tervalon::shell {

struct AssetRecord {
  std::string_view path;               // begins with "/", case-sensitive
  std::span<const std::uint8_t> data;  // the compressed stream
};

// An exact-match index over records whose bytes outlive the table (the
// embedded data, or a test's own buffers). Read-only once built, so requests
// may look assets up from any thread.
class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const AssetRecord> records);

  // Decodes the whole stream of this exact key; a miss, or a stream that does
  // not decode, gives nothing. Nothing is cached.
  std::optional<Bytes> find_asset(std::string_view key) const;
  // The compressed size stored under this exact key, without decoding it.
  std::optional<std::size_t> stored_size(std::string_view key) const;
  std::size_t size() const { return index_.size(); }

 private:
  std::unordered_map<std::string_view, std::span<const std::uint8_t>> index_;
};

struct ServedAsset {
  Bytes body;
  std::string mime_type;
};

// Resolves a request path with its fallbacks (the path, path.html,
// path/index.html, then index.html) and picks the content type; the error is
// "asset not found: <path>".
Result<ServedAsset> serve_asset(const AssetTable& assets, std::string_view request_path);

// The compressed size of the file a request path names as it stands, before
// any fallback; 0 when it names none (it then ends at the page).
std::size_t stored_size(const AssetTable& assets, std::string_view request_path);

// The content type of a served file: ".svg" by its extension, else by the
// leading bytes when they are a known binary signature, else by extension.
std::string asset_mime_type(std::string_view path, std::span<const std::uint8_t> content);

}  // namespace tervalon::shell
