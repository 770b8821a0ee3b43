/*
 * Wraps the caller's sentence in a fixed HTML page, then sends status line, headers and page in
 * order on the connection. The whole page is built first because the head, which goes out before
 * it, has to state its length.
 */
#include "native-auth/desktop-google/callback_page.hpp"

#include <string>

#include "native-auth/desktop-google/loopback_socket.hpp"

namespace tervalon::native_auth::desktop_google {
namespace {

constexpr std::string_view kPageStart =
    "<!doctype html><html><meta charset=utf-8><meta name=viewport content='width=device-width'>"
    "<title>Tervalon</title><body style='font:18px system-ui;padding:48px'><h1>Tervalon</h1><p>";
constexpr std::string_view kPageEnd = "</p></body></html>";

constexpr std::string_view kStatusLineStart = "HTTP/1.1 ";
constexpr std::string_view kHeadToLength = "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
// The page sets its look in a style attribute, which default-src 'none' alone would block;
// style-src 'unsafe-inline' lets it through. The empty line at the end closes the head.
constexpr std::string_view kHeadAfterLength =
    "\r\nCache-Control: no-store"
    "\r\nContent-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'"
    "\r\nReferrer-Policy: no-referrer"
    "\r\nConnection: close"
    "\r\n\r\n";

}  // namespace

void write_callback_response(int connection, std::string_view status, std::string_view message) {
  std::string page;
  page.reserve(kPageStart.size() + message.size() + kPageEnd.size());
  page.append(kPageStart).append(message).append(kPageEnd);
  // Content-Length counts bytes, as size() does, so a sentence with multi-byte characters is
  // measured correctly too.
  const std::string length = std::to_string(page.size());
  // Each piece goes out as it is formatted; the first that fails ends the answer.
  for (std::string_view piece :
       {kStatusLineStart, status, kHeadToLength, std::string_view(length), kHeadAfterLength, std::string_view(page)}) {
    if (!send_all(connection, piece)) return;
  }
}

}  // namespace tervalon::native_auth::desktop_google
