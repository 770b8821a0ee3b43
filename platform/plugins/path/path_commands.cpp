/*
 * Answers the page's questions about paths by working on their text. `run_path_command` finds the
 * command in one table and calls its function, which reads its arguments, returns the error text
 * when one is bad, and otherwise gives JSON. `basename`, `dirname` and `extname` split the path
 * with `parts_of` and do not fold ".."; the joining and normalising commands finish in `text_of`,
 * which does.
 */
#include "platform/plugins/path/path_commands.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/plugins/common/base_directory.hpp"
#include "platform/plugins/common/optional_arguments.hpp"

namespace tervalon::plugins {
namespace {

using shell::Invocation;
using shell::Json;

// The named parts of a path, without empty and "." parts.
std::vector<std::string> parts_of(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Each round takes the text up to the next "/" or the end: "/a//./b" yields "", "a", "", "." and
  // "b", of which "a" and "b" are kept. After the last part `start` is past the size, which ends
  // the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

Result<std::string> file_name(const std::string& path) {
  auto parts = parts_of(path);
  // A path such as "/" has no last name, and ".." points to a folder without naming it.
  if (parts.empty() || parts.back() == "..") return fail("Could not get path basename");
  return parts.back();
}

std::string text_of(const std::filesystem::path& path) {
  // Normalising keeps a trailing slash ("a/../b/" becomes "b/"), so the loop below strips it, but
  // stops at one character to keep the root "/".
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text.empty() ? "." : text;
}

Result<std::filesystem::path> joined_paths(const Invocation& call) {
  auto value = shell::extract_value(call, "paths");
  if (!value) return fail(value.error());
  const Json& paths = value.value();
  if (!paths.is_array()) return fail(shell::argument_error(call, "paths", shell::type_mismatch(paths, "a sequence")));
  std::filesystem::path joined;
  for (const Json& part : paths) {
    if (!part.is_string()) return fail(shell::argument_error(call, "paths", shell::type_mismatch(part, "a string")));
    // `/=` starts afresh at an absolute part: "/a", "b" gives "/a/b", but "/a", "/b" gives "/b".
    joined /= part.get<std::string>();
  }
  return joined;
}

Result<Json> basename(const Invocation& call, const shell::Folders&) {
  auto path = shell::extract_string(call, "path");
  if (!path) return fail(path.error());
  auto name = file_name(path.value());
  if (!name) return fail(name.error());
  std::optional<std::string> ext;
  if (auto read = OptionalArguments(call).read("ext", ext); !read) return fail(read.error());
  if (ext) {
    const std::string& suffix = *ext;
    std::string& text = name.value();
    // The size test comes first, as the subtraction would wrap for a suffix longer than the name.
    // The suffix is plain text, dot included: "notes.txt" without ".txt" is "notes", without "txt"
    // it is "notes.".
    if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
      text.resize(text.size() - suffix.size());
    }
  }
  return Json(name.value());
}

Result<Json> dirname(const Invocation& call, const shell::Folders&) {
  auto path = shell::extract_string(call, "path");
  if (!path) return fail(path.error());
  auto parts = parts_of(path.value());
  if (parts.empty()) return fail("Could not get path dirname");
  parts.pop_back();
  // The split drops the leading slash, so it is put back here: "/a/b/c" gives "/a/b" and "/a"
  // gives "/". A lone relative name gives an empty string.
  std::string parent = path.value().starts_with('/') ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) parent += (i ? "/" : "") + parts[i];
  return Json(parent);
}

Result<Json> extname(const Invocation& call, const shell::Folders&) {
  auto path = shell::extract_string(call, "path");
  if (!path) return fail(path.error());
  auto name = file_name(path.value());
  // The last dot counts, so "archive.tar.gz" gives "gz". A path without a file name takes the same
  // way out as a name without a dot.
  const auto dot = name ? name.value().rfind('.') : std::string::npos;
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string::npos || dot == 0) return fail("Could not get path extension");
  return Json(name.value().substr(dot + 1));
}

Result<Json> is_absolute(const Invocation& call, const shell::Folders&) {
  auto path = shell::extract_string(call, "path");
  if (!path) return fail(path.error());
  return Json(path.value().starts_with('/'));
}

Result<Json> join(const Invocation& call, const shell::Folders&) {
  auto joined = joined_paths(call);
  if (!joined) return fail(joined.error());
  return Json(text_of(joined.value()));
}

Result<Json> normalize(const Invocation& call, const shell::Folders&) {
  auto path = shell::extract_string(call, "path");
  if (!path) return fail(path.error());
  return Json(text_of(path.value()));
}

Result<Json> resolve(const Invocation& call, const shell::Folders&) {
  auto joined = joined_paths(call);
  if (!joined) return fail(joined.error());
  std::error_code error;
  // A relative path is placed under the process's working directory; the path itself need not
  // exist.
  auto absolute = std::filesystem::absolute(joined.value(), error);
  if (error) return fail(error.message());
  return Json(text_of(absolute));
}

Result<Json> resolve_directory(const Invocation& call, const shell::Folders& folders) {
  auto directory = shell::extract_value(call, "directory");
  if (!directory) return fail(directory.error());
  if (!directory.value().is_number_integer()) {
    return fail(shell::argument_error(call, "directory", shell::type_mismatch(directory.value(), "u16")));
  }
  // The number is read wide and passed on as it is; `base_directory` decides whether it names a
  // folder.
  auto base = base_directory(directory.value().get<std::int64_t>(), folders);
  if (!base) return fail(base.error());
  std::filesystem::path result = base.value();
  std::optional<std::string> path;
  if (auto read = OptionalArguments(call).read("path", path); !read) return fail(read.error());
  // Without `path` the answer is the base folder itself.
  if (path) result /= *path;
  return Json(text_of(result));
}

struct PathCommand {
  std::string_view name;
  Result<Json> (*run)(const Invocation& call, const shell::Folders& folders);
};

// The one list of commands: `is_path_command` and `run_path_command` both search it, so a new
// entry is at once recognised and runnable.
constexpr std::array kCommands{
    PathCommand{"basename", basename},   PathCommand{"dirname", dirname},
    PathCommand{"extname", extname},     PathCommand{"is_absolute", is_absolute},
    PathCommand{"join", join},           PathCommand{"normalize", normalize},
    PathCommand{"resolve", resolve},     PathCommand{"resolve_directory", resolve_directory},
};

const PathCommand* find_command(std::string_view name) {
  const auto found = std::ranges::find(kCommands, name, &PathCommand::name);
  // The pointer leads into the constant table, so it stays valid for the whole run.
  return found == kCommands.end() ? nullptr : &*found;
}

}  // namespace

bool is_path_command(std::string_view command) { return find_command(command) != nullptr; }

Result<Json> run_path_command(const Invocation& call, const shell::Folders& folders) {
  // The lookup uses the name stored in the call, so the caller must have set it before.
  const PathCommand* command = find_command(call.command);
  if (!command) return fail("Command " + call.command + " not found");
  return command->run(call, folders);
}

}  // namespace tervalon::plugins
