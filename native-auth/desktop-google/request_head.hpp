#pragma once
// The request head that the browser sends to the loopback listener: read up
// to the empty line (at most 8192 bytes and one read beyond), and tested for
// "GET /oauth2callback?... <anything>".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tervalon::native_auth::desktop_google {

constexpr std::size_t kMaxRequestHead = 8192;

enum class HeadRead {
  more_to_come,  // the connection has nothing more ready yet
  ended,         // the head is complete, full, or the connection failed or ended
};

// Appends to `head` what the non-blocking `connection` has ready, 1024 bytes
// at a time, until the bytes hold CR LF CR LF, the buffer holds 8192 bytes or
// more, or a read fails or meets the end. Bytes behind the empty line that
// came in the same read stay and count towards the size.
HeadRead read_request_head(int connection, std::string& head);

// The request target when the head passes: at most 8192 bytes, a request line
// of exactly three tokens (split at Unicode white space, after decoding the
// bytes as UTF-8), "GET" first, and a target that begins with
// "/oauth2callback?". Ill-formed bytes of the target come back as U+FFFD.
std::optional<std::string> callback_target(std::string_view head);

// Splits at runs of Unicode White_Space characters; empty pieces are dropped.
std::vector<std::string_view> split_at_white_space(std::string_view utf8);

}  // namespace tervalon::native_auth::desktop_google
