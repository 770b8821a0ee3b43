#pragma once
// A road of its own for book bytes: a loopback HTTP server that WebKit's
// network process reads, so that the page's small calls, which reach it over
// WebKit's one ordered connection into the web process, no longer wait behind
// megabytes of a book. It answers only the page of this run and only ranges of
// the library's book files:
//
//   POST http://127.0.0.1:<port>/<key>   body (text/plain, so no preflight):
//   {"path": "books/<file>", "ranges": [[offset, length], ...]}
//   or {"path": "books/<file>", "offset": offset, "length": length}
//
// read as the door reads its range commands (book_range_request.hpp).
//
// A request is refused, before any byte of a book is read, when it does not
// come from the page's origin, does not carry this run's key, names a path
// that is not a file below the library's books folder (no traversal, no link
// out of it), asks for a range past the end of the file, for more than 4,096
// ranges or more than 4 MiB in all, or carries a body larger than such a call
// needs, or names another Host than the road's own address (a page of
// another site reaching the port through a name it rebound to 127.0.0.1).
// Reads wait their turn in the book read queue, as the door's do.
//
// No other local process can stop or slow it (road_listener.hpp): it survives
// running out of descriptors, closes connections that do not show the key in
// time, and holds at most a bound of answers not yet sent, closing the
// connection that reads its answers the slowest when a new read would pass it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "platform/shell/file_scope.hpp"
#include "src/commands/book_file_reads.hpp"
#include "src/commands/road_listener.hpp"

namespace tervalon {

class BookReadQueue;

class BookRoad {
 public:
  struct Options {
    std::string page_origin;  // the one Origin answered, e.g. "tervalon://localhost"
    std::string key;          // unguessable, new for each run
    RoadListener::Options connections{};
    std::uint64_t max_unsent = 0;  // 0: kMaxBookRoadUnsent
  };
  // Reads the checked ranges of the book file `relative` names. The default
  // reads the file (read_book_ranges).
  using ReadRanges =
      std::function<Result<std::vector<std::uint8_t>>(std::string_view relative, std::span<const BookRange> ranges)>;

  // Listens on 127.0.0.1 at a port the system picks, on the thread-default
  // main context of the caller, which must run for answers to go out.
  static Result<std::unique_ptr<BookRoad>> start(const shell::FileScope& scope, std::filesystem::path app_data,
                                                 Options options, BookReadQueue& queue, ReadRanges read = {});
  ~BookRoad();
  BookRoad(const BookRoad&) = delete;
  BookRoad& operator=(const BookRoad&) = delete;

  // "http://127.0.0.1:<port>": the one origin the page's content policy and
  // the network guard let through for book bytes.
  const std::string& origin() const;
  const std::string& key() const;
  // The bytes of answers read or being read and not yet sent.
  std::uint64_t unsent_bytes() const;

  struct State;

 private:
  explicit BookRoad(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// The most a request's body may hold: 4,096 ranges of the largest offsets and
// a path, with room to spare. A longer body is refused unread.
inline constexpr std::uint64_t kMaxBookRoadBody = 256 * 1024;

// The most the road holds of answers not yet sent: many times what the page
// keeps in flight, so that only a reader that does not read meets it.
inline constexpr std::uint64_t kMaxBookRoadUnsent = 64ull * 1024 * 1024;

}  // namespace tervalon
