#pragma once
// Finishing a custom-scheme request of the web view with status, type and body.
// WebKit replaces the header map that fetch sees, so the content type goes
// into the HTTP headers as well as into the response itself.
#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

#include "platform/shell/invocation.hpp"

namespace tervalon::shell {

// `at_once`: WebKit takes the whole body as fast as it reads; `paced`: as its
// sockets take it (paced_answer_stream).
enum class Delivery { at_once, paced };

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type, Bytes body,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           Delivery delivery = Delivery::at_once);

}  // namespace tervalon::shell
