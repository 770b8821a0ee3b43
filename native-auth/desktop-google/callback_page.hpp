#pragma once
// The one HTTP response that the loopback listener writes to the browser: a
// fixed HTTP/1.1 head with security headers and a small page with the product
// name and one sentence.
#include <string_view>

namespace tervalon::native_auth::desktop_google {

// Writes the response on `connection`, which stays open and belongs to the
// caller. Neither text is checked or escaped. A failed send ends the writing
// and is reported to nobody: the caller's verdict stands either way.
void write_callback_response(int connection, std::string_view status, std::string_view message);

}  // namespace tervalon::native_auth::desktop_google
