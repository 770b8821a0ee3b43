/*
 * Gathers an HTTP request head from a non-blocking socket over as many calls as it takes, then
 * judges its first line alone. The caller keeps the head between calls and may pass on one that is
 * incomplete. The target is checked for its place in the line and its prefix; its query is handed
 * on still encoded.
 */
#include "native-auth/desktop-google/request_head.hpp"

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/shell/text_codec.hpp"

namespace tervalon::native_auth::desktop_google {
namespace {

constexpr std::size_t kReadChunk = 1024;
constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kTargetPrefix = "/oauth2callback?";

// The code point at `at` of valid UTF-8 and the length of its sequence.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  // char may be signed, so each byte is made unsigned before it is compared and shifted.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  // The lead byte gives the upper bits and each following byte six more: C2 A0 is (0x02 << 6) |
  // 0x20, which is 0xA0, the no-break space.
  if (lead < 0xE0) return {static_cast<char32_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F)), 2};
  if (lead < 0xF0) {
    return {static_cast<char32_t>(((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F)), 3};
  }
  return {static_cast<char32_t>(((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
                                (byte(3) & 0x3F)),
          4};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

HeadRead read_request_head(int connection, std::string& head) {
  std::array<char, kReadChunk> chunk{};
  // The size is tested before each read, so the last chunk can carry the head up to 1023 bytes
  // past the limit; callback_target refuses such a head.
  while (head.size() < kMaxRequestHead) {
    const ssize_t got = ::recv(connection, chunk.data(), chunk.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return HeadRead::more_to_come;
    // A closed or failed connection also ends the head, which is then judged with what has
    // arrived.
    if (got <= 0) break;
    head.append(chunk.data(), static_cast<std::size_t>(got));
    // Searches the whole head and not just the new chunk, since the end mark may be split between
    // two reads.
    if (head.find(kHeadEnd) != std::string::npos) break;
  }
  return HeadRead::ended;
}

std::vector<std::string_view> split_at_white_space(std::string_view utf8) {
  std::vector<std::string_view> tokens;
  std::size_t token_start = std::string_view::npos;
  for (std::size_t at = 0; at < utf8.size();) {
    // Reads the following bytes without a bounds check, so the text must be valid UTF-8; a
    // sequence cut off at the end would be read past.
    const auto [c, length] = code_point_at(utf8, at);
    if (is_white_space(c)) {
      if (token_start != std::string_view::npos) tokens.push_back(utf8.substr(token_start, at - token_start));
      token_start = std::string_view::npos;
    } else if (token_start == std::string_view::npos) {
      token_start = at;
    }
    at += length;
  }
  // The last token has no white space after it to close it in the loop.
  if (token_start != std::string_view::npos) tokens.push_back(utf8.substr(token_start));
  return tokens;
}

std::optional<std::string> callback_target(std::string_view head) {
  if (head.size() > kMaxRequestHead) return std::nullopt;
  // Repaired before splitting, which relies on valid UTF-8. The limit above is applied to the raw
  // bytes, as the repair can lengthen the text.
  const std::string text = shell::to_valid_utf8(head);
  // A carriage return before the line feed is white space: no token keeps it.
  const auto tokens = split_at_white_space(std::string_view(text).substr(0, text.find('\n')));
  // The count is tested first, so that the indexing after it stays in range.
  if (tokens.size() != 3 || tokens[0] != "GET" || !tokens[1].starts_with(kTargetPrefix)) return std::nullopt;
  // The tokens are views into the local text, so the target is copied out before that goes away.
  return std::string(tokens[1]);
}

}  // namespace tervalon::native_auth::desktop_google
