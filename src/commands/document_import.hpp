#pragma once
// Copies a document the reader picked into the library's `books` folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "platform/shell/file_scope.hpp"

namespace tervalon {

namespace shell {
class AppHandle;
}

struct ImportedDocument {
  std::string path;  // relative to the application data folder: "books/<id>.bin"
  std::uint64_t bytes = 0;
  std::string sha256;  // lower-case hex SHA-256 of the bytes copied
};

// 36 bytes, each "-", a decimal digit or a hex letter in either case.
bool is_document_id(std::string_view text);

// The copy of a document is written as `<id>.bin.partial` and takes its name
// `<id>.bin` only once every byte is on the disk, so a host stopped half-way
// leaves a file that says it is unfinished.
inline constexpr std::string_view kCopySuffix = ".bin";
inline constexpr std::string_view kUnfinishedSuffix = ".partial";

// The refusal of a source that was not picked in the open dialog this run.
inline constexpr std::string_view kNotPickedDocument = "Only a document picked in the open dialog can be imported";

// The refusal of a source larger than the `max_bytes` the page gave.
inline constexpr std::string_view kDocumentTooLarge = "The document is larger than its import allows";

// Copies `uri` (a plain path or a file URL) to `books/<id>.bin` below `app_data`.
// A failed copy leaves no file of that name. Only a file picked in the open dialog of this run is read: the page is not
// trusted to name arbitrary files of the reader. With `max_bytes`, a larger source is refused by its size before a byte
// is copied, and a source that grows past it while it is copied is refused there.
Result<ImportedDocument> copy_picked_document(const shell::FileScope& scope, const std::filesystem::path& app_data,
                                              std::string_view uri, std::string_view id,
                                              std::optional<std::uint64_t> max_bytes = std::nullopt);

Result<ImportedDocument> import_native_document(shell::AppHandle& app, std::string_view uri, std::string_view id,
                                                std::optional<std::uint64_t> max_bytes = std::nullopt);

}  // namespace tervalon
