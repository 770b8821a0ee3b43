/*
 * Carries out the page's file system commands. run_fs_command looks the name up in kCommands, and
 * target_of reads the path and options from the JSON arguments or the headers of a raw body, joins
 * the base folder and has the file scope check the result. The command's function then works on
 * the resolved path, while its error texts name the path as requested. The `_beside` commands also
 * receive the BesideWrites that holds writes in progress between calls, tied together by the id
 * the first call answers. `unfinished_beside` takes no path and skips all of this.
 */
#include "platform/plugins/fs/fs_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/files/file_io.hpp"
#include "platform/files/os_error.hpp"
#include "platform/plugins/common/base_directory.hpp"
#include "platform/plugins/common/optional_arguments.hpp"

namespace tervalon::plugins {
namespace {

using files::os_error_text;
using shell::Answer;
using shell::Invocation;
using shell::Json;

// Folders the plugin creates are private to the reader, like the application's own.
constexpr unsigned kFolderMode = 0700;
// Equal to kPlacedMode in beside_writes.cpp, whose new files are meant to get the mode write_file
// would give them; change the two together.
constexpr unsigned kFileMode = 0644;
// The largest whole number the page's numbers hold exactly.
constexpr std::int64_t kMaxSafeInteger = (std::int64_t{1} << 53) - 1;

// The options of all commands in one struct; each command reads the members it knows and ignores
// the rest. The optional members tell "not given" apart from a value, so each command can apply
// its own default mode, and write_beside can tell a first call from a later one.
struct Options {
  std::optional<std::int64_t> base_dir;
  bool recursive = false;
  bool append = false;
  bool create = true;
  bool create_new = false;
  std::optional<unsigned> mode;
  std::optional<std::int64_t> id;  // a write beside a place, once started
};

Failure<std::string> options_error(const Invocation& call, const std::string& reason) {
  return fail(shell::argument_error(call, "options", reason));
}

// Null, which is also what target_of passes when the page sent no options, gives the defaults
// above. Members are read in the order listed, all before the first check, and the first failure
// is the one returned.
Result<Options> parse_options(const Invocation& call, const Json& value) {
  Options options;
  if (value.is_null()) return options;
  if (!value.is_object()) return options_error(call, shell::type_mismatch(value, "struct options"));
  const OptionalArguments members(call, value, "options");
  std::optional<std::int64_t> mode;
  for (auto step : {members.read("recursive", options.recursive), members.read("append", options.append),
                    members.read("create", options.create), members.read("createNew", options.create_new),
                    members.read("baseDir", 0xffff, "an unsigned integer", options.base_dir),
                    members.read("mode", 07777, "an unsigned integer", mode),
                    members.read("id", kMaxSafeInteger, "an unsigned integer", options.id)}) {
    if (!step) return fail(step.error());
  }
  if (mode) options.mode = static_cast<unsigned>(*mode);
  return options;
}

// The path and options of a call: JSON arguments, or the headers of a raw write.
struct Target {
  std::filesystem::path requested;  // as the page named it, joined to its base folder
  std::filesystem::path resolved;   // what the command touches
  Options options;
};

// Nothing on disk is touched by a command until this has succeeded, since a command runs on the
// `resolved` path the scope returned. `access` comes from the command's table entry and lets the
// scope judge the same path differently for different commands.
Result<Target> target_of(const Invocation& call, const shell::FileScope& scope, const shell::Folders& folders,
                         shell::Access access) {
  std::string path;
  Json options_value;
  if (std::holds_alternative<shell::Bytes>(call.payload)) {
    auto header = call.headers.find("tervalon-path");
    if (header == call.headers.end()) {
      return fail(shell::argument_error(call, "path", "command " + call.command + " missing required key path"));
    }
    path = header->second;
    if (auto options = call.headers.find("tervalon-options"); options != call.headers.end()) {
      // Parsed without exceptions: malformed text comes back as a discarded value, which must be
      // caught here before parse_options sees it.
      options_value = Json::parse(options->second, nullptr, false);
      if (options_value.is_discarded()) return options_error(call, "the options header is not JSON");
    }
  } else {
    auto value = shell::extract_string(call, "path");
    if (!value) return fail(value.error());
    path = std::move(value).value();
    const Json& body = std::get<Json>(call.payload);
    if (auto member = body.find("options"); member != body.end()) options_value = *member;
  }
  auto options = parse_options(call, options_value);
  if (!options) return fail(options.error());
  std::filesystem::path requested = path;
  if (options.value().base_dir) {
    auto base = base_directory(*options.value().base_dir, folders);
    if (!base) return options_error(call, base.error());
    // Joined before the scope check, so the check sees the final path: base "/data" with
    // "notes/a.txt" is checked as "/data/notes/a.txt". By the rules of operator/, an absolute path
    // from the page replaces the base.
    requested = base.value() / requested;
  }
  auto resolved = scope.check(requested, access);
  if (!resolved) return fail(resolved.error());
  return Target{requested, std::move(resolved).value(), options.value()};
}

std::string failure(const char* what, const Target& target, const std::string& error) {
  return std::string("failed to ") + what + " at path: " + target.requested.string() + " with error: " + error;
}

// Tries the folder itself first and climbs only when a parent is missing. With just /a present, a
// recursive call for /a/b/c gets ENOENT, makes /a/b through the inner call, then makes c on the
// second try. Each folder made on the way gets the same mode. Without `recursive`, an existing
// folder is an error.
Result<void> make_directory(const std::filesystem::path& dir, unsigned mode, bool recursive) {
  if (::mkdir(dir.c_str(), mode) == 0) return {};
  // Saved at once, because the stat below can overwrite errno.
  const int error = errno;
  if (!recursive) return fail(os_error_text(error));
  if (error == EEXIST) {
    struct stat info {};
    // stat follows links, so a link to a folder counts as the folder being there.
    if (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return fail(os_error_text(EEXIST));
  }
  // The root and an empty path have no relative part, which ends the climb; errors other than a
  // missing parent are returned as they are.
  if (error != ENOENT || !dir.has_relative_path() || dir.parent_path() == dir) return fail(os_error_text(error));
  if (auto parent = make_directory(dir.parent_path(), mode, true); !parent) return parent;
  // The folder can exist by now: for "/a/b/" the parent path is "/a/b", so the inner call has
  // already made it.
  if (::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST) return {};
  return fail(os_error_text(errno));
}

Result<Answer> run_mkdir(const Invocation&, const Target& target) {
  auto made = make_directory(target.resolved, target.options.mode.value_or(kFolderMode), target.options.recursive);
  if (!made) return fail(failure("create directory", target, made.error()));
  return Answer(Json(nullptr));
}

Result<Answer> run_read_file(const Invocation&, const Target& target) {
  auto fd = files::open_regular_file(target.resolved);
  if (!fd) return fail(failure("open file", target, fd.error()));
  auto bytes = files::read_to_end(fd.value().get());
  if (!bytes) return fail(failure("read file", target, bytes.error()));
  return Answer(std::move(bytes).value());
}

// Writes into the place itself, unlike write_beside, and answers only after the file and its
// folder are flushed.
Result<Answer> run_write_file(const Invocation& call, const Target& target) {
  if (!std::holds_alternative<shell::Bytes>(call.payload)) {
    return fail(shell::argument_error(call, "data", "the file contents must be sent as a raw body"));
  }
  const Options& options = target.options;
  // `append` keeps the existing contents, otherwise the file is emptied. O_EXCL has a defined
  // meaning only together with O_CREAT, so `createNew` brings in O_CREAT even when `create` is
  // false, and it makes an existing file an error.
  int flags = options.append ? O_APPEND : O_TRUNC;
  if (options.create || options.create_new) flags |= O_CREAT;
  if (options.create_new) flags |= O_EXCL;
  auto fd = files::open_file_for_writing(target.resolved, flags, options.mode.value_or(kFileMode));
  if (!fd) return fail(failure("open file", target, fd.error()));
  auto written = files::write_all(fd.value().get(), std::get<shell::Bytes>(call.payload));
  if (!written) return fail(failure("write file", target, written.error()));
  if (auto flushed = files::flush_file_and_folder(fd.value().get(), target.resolved); !flushed) {
    return fail(failure("write file", target, flushed.error()));
  }
  return Answer(Json(nullptr));
}

Result<Answer> run_remove(const Invocation&, const Target& target) {
  std::error_code error;
  // Does not follow links, so a link to a folder is removed as a link by the branch below and the
  // folder it points to stays.
  const auto status = std::filesystem::symlink_status(target.resolved, error);
  if (error) return fail(failure("remove", target, os_error_text(error)));
  if (status.type() == std::filesystem::file_type::directory && target.options.recursive) {
    std::filesystem::remove_all(target.resolved, error);
    if (error) return fail(failure("remove", target, os_error_text(error)));
  } else if (::remove(target.resolved.c_str()) != 0) {
    return fail(failure("remove", target, os_error_text(errno)));
  }
  return Answer(Json(nullptr));
}

Result<Answer> run_exists(const Invocation&, const Target& target) {
  std::error_code error;
  // With the error code given, a path that cannot be examined answers false instead of throwing.
  // Links are followed, so a dangling link is also false.
  return Answer(Json(std::filesystem::exists(target.resolved, error)));
}

Result<Answer> run_read_dir(const Invocation&, const Target& target) {
  std::error_code error;
  Json entries = Json::array();
  std::filesystem::directory_iterator it(target.resolved, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code entry_error;
    // The link is examined apart from what it points to: a link to a folder is both isSymlink and
    // isDirectory, and a dangling one is isSymlink alone. A failure on one entry leaves its flags
    // false and does not stop the listing.
    const auto link = it->symlink_status(entry_error);
    const auto kind = it->status(entry_error);
    entries.push_back({{"name", it->path().filename().string()},
                       {"isDirectory", std::filesystem::is_directory(kind)},
                       {"isFile", std::filesystem::is_regular_file(kind)},
                       {"isSymlink", std::filesystem::is_symlink(link)}});
  }
  // An error while advancing also ends the loop, so a listing cut short is reported as a failure
  // and the entries gathered so far are not answered.
  if (error) return fail(failure("read directory", target, os_error_text(error)));
  return Answer(std::move(entries));
}

// A write beside the chosen place: the first call starts it and answers its
// id, each later one with that id adds to it. The place is checked as a
// write_file of it would be; the file beside is the host's own.
Result<Answer> run_write_beside(const Invocation& call, const Target& target, BesideWrites& writes) {
  if (!std::holds_alternative<shell::Bytes>(call.payload)) {
    return fail(shell::argument_error(call, "data", "the file contents must be sent as a raw body"));
  }
  const auto& bytes = std::get<shell::Bytes>(call.payload);
  if (!target.options.id) {
    auto started = writes.begin(target.resolved, bytes);
    if (!started) return fail(failure("write file", target, started.error()));
    return Answer(Json(started.value()));
  }
  // append refuses an id whose write began for another resolved path, so every call has to name
  // the same place. A failed append of bytes also ends the write; the page must then start again
  // without an id.
  auto written = writes.append(static_cast<std::uint64_t>(*target.options.id), target.resolved, bytes);
  if (!written) return fail(failure("write file", target, written.error()));
  return Answer(Json(nullptr));
}

// Ends the write a call names by its id: `end` puts it in place or drops it;
// a refusal reads as a failure to `what` at the place.
Result<Answer> end_beside(const Invocation& call, const Target& target, BesideWrites& writes,
                          Result<void> (BesideWrites::*end)(std::uint64_t, const std::filesystem::path&),
                          const char* what) {
  if (!target.options.id) return options_error(call, "command " + call.command + " missing required key id");
  const auto id = static_cast<std::uint64_t>(*target.options.id);
  // A commit that fails while flushing or renaming has already taken the write off the list and
  // removed its file, so the same id cannot be tried again. An id that does not match the place is
  // refused and the write stays open.
  if (auto ended = (writes.*end)(id, target.resolved); !ended) return fail(failure(what, target, ended.error()));
  return Answer(Json(nullptr));
}

Result<Answer> run_commit_beside(const Invocation& call, const Target& target, BesideWrites& writes) {
  return end_beside(call, target, writes, &BesideWrites::commit, "write file");
}

// A second discard of the same id is a failure, since the first one made the id unknown.
Result<Answer> run_discard_beside(const Invocation& call, const Target& target, BesideWrites& writes) {
  return end_beside(call, target, writes, &BesideWrites::discard, "remove");
}

// One row of the command table. Exactly one of `run` and `run_beside` has to be set:
// run_fs_command prefers `run_beside` and otherwise calls `run` without testing it for null.
struct FsCommand {
  std::string_view name;
  Result<Answer> (*run)(const Invocation& call, const Target& target) = nullptr;
  shell::Access access = shell::Access::any;
  Result<Answer> (*run_beside)(const Invocation& call, const Target& target, BesideWrites& writes) = nullptr;
};

// The commands this plugin has. The permission set grants the page more fs
// names than these; the door answers a call to any other "not found". A whole
// read is refused on the library's book files, which the page reads in bounded
// ranges only.
constexpr std::array kCommands{
    FsCommand{"mkdir", run_mkdir},
    FsCommand{"read_file", run_read_file, shell::Access::whole_read},
    FsCommand{"write_file", run_write_file},
    FsCommand{"remove", run_remove},
    FsCommand{"exists", run_exists},
    FsCommand{"read_dir", run_read_dir},
    FsCommand{"write_beside", nullptr, shell::Access::any, run_write_beside},
    FsCommand{"commit_beside", nullptr, shell::Access::any, run_commit_beside},
    FsCommand{"discard_beside", nullptr, shell::Access::any, run_discard_beside},
};

// Names no path: the places whose writes beside them did not finish.
constexpr std::string_view kUnfinishedBeside = "unfinished_beside";

// The pointer refers into the constant table, so it stays valid for the whole run; an unknown name
// gives null.
const FsCommand* find_command(std::string_view name) {
  const auto found = std::ranges::find(kCommands, name, &FsCommand::name);
  return found == kCommands.end() ? nullptr : &*found;
}

}  // namespace

// Must agree with run_fs_command, which handles `unfinished_beside` apart from the table as well.
bool is_fs_command(std::string_view command) {
  return command == kUnfinishedBeside || find_command(command) != nullptr;
}

Result<Answer> run_fs_command(const Invocation& call, const shell::FileScope& scope, const shell::Folders& folders,
                              BesideWrites& writes) {
  // Comes before target_of, which would refuse a call without a path. Taking the list empties it,
  // so each report is answered to one call and the next gets only what was added since.
  if (call.command == kUnfinishedBeside) return Answer(Json(writes.take_unfinished()));
  const FsCommand* command = find_command(call.command);
  if (!command) return fail("Command " + call.command + " not found");
  auto target = target_of(call, scope, folders, command->access);
  if (!target) return fail(target.error());
  if (command->run_beside) return command->run_beside(call, target.value(), writes);
  return command->run(call, target.value());
}

}  // namespace tervalon::plugins
