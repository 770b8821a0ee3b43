#pragma once
// One request for bytes of a library book file, read the same way whether it
// came through the door or over the book road, and judged before anything is
// read or waits its turn:
//
//   read_book_ranges  {"path": "books/<file>", "ranges": [[offset, length], ...]}
//                     every range whole, their bytes one after another
//   read_book_range   {"path": "books/<file>", "offset": offset, "length": length}
//                     up to `length` bytes, fewer at the file's end, none past it
//
// An offset or a length is a whole number from 0 to 2^64 - 1, however the
// JSON value holds it: a sign, a fraction, a text or a number past 2^64 (which
// the parser keeps as a fraction) is refused. One call asks for at most
// kMaxBookRanges ranges and kMaxBookRange bytes in all. Whether a range lies
// within the file is for the read to judge.
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "platform/shell/invocation.hpp"
#include "src/commands/book_file_reads.hpp"

namespace tervalon {

struct BookRangeRequest {
  std::string path;
  std::vector<BookRange> ranges;
  bool up_to_length = false;  // read_book_range: the one range may end short
};

inline constexpr std::string_view kReadBookRange = "read_book_range";
inline constexpr std::string_view kReadBookRanges = "read_book_ranges";

// The command whose arguments `arguments` are, for a request that names none
// (the road's): read_book_ranges when it names ranges.
std::string_view book_range_command(const shell::Json& arguments);

// Refusals in the shell's argument words ("invalid args `key` for command
// `command`: ...") or the bounds' own.
Result<BookRangeRequest> parse_book_range_request(const shell::Json& arguments, std::string_view command);

}  // namespace tervalon
