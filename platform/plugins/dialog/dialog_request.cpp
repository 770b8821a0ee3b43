/*
 * Turns the arguments of a dialog call into a DialogRequest and the reader's pick into the call's
 * answer. read_dialog_request checks the JSON and stops with an argument error on `options` at the
 * first value of the wrong type, building each filter's globs through extension_pattern. Once the
 * dialog closes, record_pick uses the same request to choose which kind of pick to record and
 * whether to answer one path or a list.
 */
#include "platform/plugins/dialog/dialog_request.hpp"

#include <cctype>

#include "platform/plugins/common/optional_arguments.hpp"

namespace tervalon::plugins {
namespace {

using shell::Json;

Failure<std::string> options_error(const shell::Invocation& call, const Json& found, const char* expected) {
  return fail(shell::argument_error(call, "options", shell::type_mismatch(found, expected)));
}

Result<std::vector<DialogFilter>> read_filters(const shell::Invocation& call, const Json& value) {
  std::vector<DialogFilter> filters;
  if (value.is_null()) return filters;
  if (!value.is_array()) return options_error(call, value, "a sequence");
  for (const Json& entry : value) {
    if (!entry.is_object()) return options_error(call, entry, "struct DialogFilter");
    DialogFilter filter;
    auto name = entry.find("name");
    // A missing member is reported as a null was found, through the empty Json, so the end
    // iterator is never dereferenced.
    if (name == entry.end() || !name->is_string()) {
      return options_error(call, name == entry.end() ? Json() : *name, "a string");
    }
    filter.name = name->get<std::string>();
    auto extensions = entry.find("extensions");
    if (extensions == entry.end() || !extensions->is_array()) {
      return options_error(call, extensions == entry.end() ? Json() : *extensions, "a sequence");
    }
    for (const Json& extension : *extensions) {
      if (!extension.is_string()) return options_error(call, extension, "a string");
      filter.patterns.push_back(extension_pattern(extension.get<std::string>()));
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace

// Only letters get a bracket pair; digits and dots pass through, so "mp3" gives "*.[mM][pP]3" and
// "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]".
std::string extension_pattern(const std::string& extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  // Unsigned, because std::isalpha is undefined for the negative values a plain char can hold.
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      // Glob characters stand for themselves inside brackets.
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

Result<DialogRequest> read_dialog_request(const shell::Invocation& call) {
  DialogRequest request;
  request.save = call.command == "save";
  if (std::holds_alternative<shell::Bytes>(call.payload)) return request;
  const Json& body = std::get<Json>(call.payload);
  // A body that is not an object yields end(), so it is treated like one without `options`.
  auto options_member = body.is_object() ? body.find("options") : body.end();
  if (options_member == body.end() || options_member->is_null()) return request;
  const Json& options = *options_member;
  if (!options.is_object()) return options_error(call, options, "struct DialogOptions");

  const OptionalArguments members(call, options, "options");
  std::optional<std::string> title;
  // The whole list is evaluated before the loop starts, so every member is read and the first
  // failure in this order is the one reported.
  for (auto step : {members.read("title", title), members.read("defaultPath", request.default_path),
                    members.read("multiple", request.multiple), members.read("directory", request.directory)}) {
    if (!step) return fail(step.error());
  }
  request.title = title.value_or("");
  // A save names one file, so both flags are cleared whatever the page sent; record_pick then
  // answers a single path.
  if (request.save) request.multiple = request.directory = false;
  if (auto filters = options.find("filters"); filters != options.end()) {
    auto read = read_filters(call, *filters);
    if (!read) return fail(read.error());
    request.filters = std::move(read).value();
  }
  return request;
}

Json record_pick(shell::FileScope& scope, const DialogRequest& request,
                 const std::vector<std::filesystem::path>& picked) {
  if (picked.empty()) return nullptr;
  const auto dialog = request.save ? shell::PickedIn::save_dialog : shell::PickedIn::open_dialog;
  Json paths = Json::array();
  for (const auto& path : picked) {
    scope.allow_picked(path, dialog);
    paths.push_back(path.string());
  }
  // Follows the request, not the count: a multiple pick of one file is still a list of one.
  if (request.multiple) return paths;
  return paths.front();
}

}  // namespace tervalon::plugins
