/*
 * Turns the JSON arguments of a book read into a checked request, or into the text of a refusal.
 * Both commands need a string `path`; the list form then walks its pairs, while the single form
 * reads one offset and length, so both end as the same list of ranges. The bounds are applied to
 * the numbers alone, with no file opened.
 */
#include "src/commands/book_range_request.hpp"

#include <cstdint>

namespace tervalon {
namespace {

using shell::Json;

// 0 to 2^64 - 1, held signed or not: nlohmann keeps a literal non-negative
// number unsigned, but a value made in the host may be a signed one.
bool is_whole(const Json& number) {
  // The unsigned test goes first: 2^63 read as a signed number would come out negative and be
  // refused.
  return number.is_number_unsigned() || (number.is_number_integer() && number.get<std::int64_t>() >= 0);
}

// Borrows the JSON and the command name, so it must not outlive them; the pointers from `member`
// lead into that same JSON.
struct Arguments {
  const Json& json;
  std::string_view command;

  std::string error(std::string_view key, std::string_view reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
           std::string(reason);
  }

  // The member named `key`, looked up in place: a call of a million ranges is
  // judged without a copy of them.
  Result<const Json*> member(std::string_view key) const {
    // A value that is not an object, such as a list, ends up refused as a missing key.
    const auto found = json.is_object() ? json.find(key) : json.end();
    if (found == json.end()) {
      return fail(error(key, "command " + std::string(command) + " missing required key " + std::string(key)));
    }
    return &*found;
  }

  Result<std::uint64_t> number(std::string_view key) const {
    auto value = member(key);
    if (!value) return fail(value.error());
    if (!is_whole(*value.value())) return fail(error(key, "expected an unsigned integer"));
    return value.value()->get<std::uint64_t>();
  }
};

Result<BookRangeRequest> ranges_request(const Arguments& arguments, std::string path) {
  auto value = arguments.member("ranges");
  if (!value) return fail(value.error());
  const Json& ranges = *value.value();
  if (!ranges.is_array()) return fail(arguments.error("ranges", "expected a list of [offset, length] pairs"));
  if (ranges.size() > kMaxBookRanges) return fail(std::string(kTooManyBookRanges));
  BookRangeRequest request{std::move(path), {}, false};
  request.ranges.reserve(ranges.size());
  // Stays at or below kMaxBookRange, so the subtraction below cannot wrap: with 4 MiB allowed and
  // 3 MiB counted, a range of 1 MiB passes and one byte more is refused. An empty list passes with
  // no ranges.
  std::uint64_t total = 0;
  for (const Json& pair : ranges) {
    if (!pair.is_array() || pair.size() != 2 || !is_whole(pair[0]) || !is_whole(pair[1])) {
      return fail(arguments.error("ranges", "expected a list of [offset, length] pairs"));
    }
    const BookRange range{pair[0].get<std::uint64_t>(), pair[1].get<std::uint64_t>()};
    // Compared against what is left, so that no sum of lengths wraps around.
    if (range.length > kMaxBookRange - total) return fail(std::string(kBookRangeTooLarge));
    total += range.length;
    request.ranges.push_back(range);
  }
  return request;
}

}  // namespace

std::string_view book_range_command(const shell::Json& arguments) {
  // `ranges` wins even when `offset` is there too.
  return arguments.is_object() && arguments.contains("ranges") ? kReadBookRanges : kReadBookRange;
}

Result<BookRangeRequest> parse_book_range_request(const shell::Json& arguments, std::string_view command) {
  const Arguments named{arguments, command};
  auto path = named.member("path");
  if (!path) return fail(path.error());
  if (!path.value()->is_string()) return fail(named.error("path", shell::type_mismatch(*path.value(), "a string")));
  if (command == kReadBookRanges) return ranges_request(named, path.value()->get<std::string>());
  auto offset = named.number("offset");
  if (!offset) return fail(offset.error());
  auto length = named.number("length");
  if (!length) return fail(length.error());
  if (length.value() > kMaxBookRange) return fail(std::string(kBookRangeTooLarge));
  // Just the length is bounded here; an offset past the file's end still passes.
  return BookRangeRequest{path.value()->get<std::string>(), {{offset.value(), length.value()}}, true};
}

}  // namespace tervalon
