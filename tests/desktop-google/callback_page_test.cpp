// The page that the loopback listener answers the browser with, byte for byte.
#include "native-auth/desktop-google/callback_page.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

#include "tests/desktop-google/expected_pages.hpp"
#include "tests/desktop-google/loopback_client.hpp"

namespace tervalon::native_auth::desktop_google {
namespace {

using desktop_google_testing::expected_response;
using desktop_google_testing::read_to_end;

// What write_callback_response puts on a connection, read from its other end.
std::string written(std::string_view status, std::string_view message) {
  // EXPECT is used because ASSERT can only return from a void function, and this one returns the
  // text.
  int ends[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  files::UniqueFd ours(ends[0]), browser(ends[1]);
  write_callback_response(ours.get(), status, message);
  // Closing our end lets read_to_end see the end of the stream; while it stayed open, the poll
  // there could wait out ten seconds. Bytes already written stay readable.
  ours.reset();
  return read_to_end(browser.get());
}

TEST(CallbackPage, IsTheFixedHeadAndPageAroundTheMessage) {
  struct Case {
    std::string status, message;
    std::size_t page_bytes, head_bytes;
  };
  // The page is 198 fixed bytes plus the message: the 46 bytes of the cancel text make 244. The
  // longer status adds nine bytes to the head, 250 to 259. In the last case two letters take two
  // bytes each, so 20 characters count as 22; its literal is split because the hex escape would
  // otherwise swallow the following e.
  const Case cases[] = {
      {"200 OK", "Sign-in cancelled. You can return to Tervalon.", 244, 250},
      {"200 OK", "Google authorization received. Return to Tervalon to continue. You can close this tab.", 284, 250},
      {"400 Bad Request", "Invalid authorization callback.", 229, 259},
      {"400 Bad Request", "Invalid authorization callback. Please continue in the original authorization window.", 283,
       259},
      {"200 OK", "", 198, 250},
      // Bytes are counted, not characters; nothing is escaped.
      {"200 OK",
       "Gr\xC3\xBC\xC3\x9F"
       "e <b>&amp;\"'</b>",
       198 + 22, 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto response = written(c.status, c.message);
    EXPECT_EQ(response, expected_response(c.status, c.message));
    // The first blank line ends the head. With none, npos + 4 wraps to 3 and the next check fails.
    const auto head_end = response.find("\r\n\r\n") + 4;
    EXPECT_EQ(head_end, c.head_bytes);
    EXPECT_EQ(response.size() - head_end, c.page_bytes);
    // The line breaks on both sides make the whole number match, so 244 cannot pass as part of
    // 2440.
    EXPECT_NE(response.find("\r\nContent-Length: " + std::to_string(c.page_bytes) + "\r\n"), std::string::npos);
    EXPECT_TRUE(response.ends_with("</p></body></html>"));
  }
  EXPECT_EQ(written("200 OK", "Sign-in cancelled. You can return to Tervalon.").size(), 494u);
  EXPECT_EQ(written("400 Bad Request", "Invalid authorization callback.").size(), 488u);
}

TEST(CallbackPage, ABrowserThatHasGoneIsNotAnError) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  files::UniqueFd ours(ends[0]);
  ::close(ends[1]);
  // Without MSG_NOSIGNAL this write would end the process with SIGPIPE.
  write_callback_response(ours.get(), "200 OK", "Sign-in cancelled. You can return to Tervalon.");
  SUCCEED();
}

}  // namespace
}  // namespace tervalon::native_auth::desktop_google
