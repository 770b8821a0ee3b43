/*
 * Builds the complete HTTP answers that the tests compare with what a browser received. The four
 * page functions each pair a status with a message and pass them to expected_response, which wraps
 * them in the fixed head and page. The text is spelled out here instead of taken from the code
 * under test, so a change to the real page has to be repeated here.
 */
#pragma once
// The answers that the browser must see from the loopback listener, written
// out as the browser reads them.
#include <string>
#include <string_view>

namespace tervalon::desktop_google_testing {

inline const std::string kCodeReceived =
    "Google authorization received. Return to Tervalon to continue. You can close this tab.";
inline const std::string kCancelled = "Sign-in cancelled. You can return to Tervalon.";
inline const std::string kMalformed = "Invalid authorization callback.";
inline const std::string kRefused =
    "Invalid authorization callback. Please continue in the original authorization window.";

inline std::string expected_response(std::string_view status, std::string_view message) {
  // The page is built first because the head states its size. size() counts bytes, as
  // Content-Length requires: 198 around the message, so 244 with the 46 bytes of kCancelled. The
  // message goes in unescaped.
  const std::string page =
      "<!doctype html><html><meta charset=utf-8><meta name=viewport content='width=device-width'><title>Tervalon"
      "</title><body style='font:18px system-ui;padding:48px'><h1>Tervalon</h1><p>" +
      std::string(message) + "</p></body></html>";
  return "HTTP/1.1 " + std::string(status) +
         "\r\n"
         "Content-Type: text/html; charset=utf-8\r\n"
         "Content-Length: " +
         std::to_string(page.size()) +
         "\r\n"
         "Cache-Control: no-store\r\n"
         "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'\r\n"
         "Referrer-Policy: no-referrer\r\n"
         "Connection: close\r\n"
         "\r\n" +
         page;
}

inline std::string code_page() { return expected_response("200 OK", kCodeReceived); }
inline std::string cancel_page() { return expected_response("200 OK", kCancelled); }
inline std::string malformed_page() { return expected_response("400 Bad Request", kMalformed); }
inline std::string refused_page() { return expected_response("400 Bad Request", kRefused); }

}  // namespace tervalon::desktop_google_testing
