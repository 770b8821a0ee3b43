#pragma once
// Finishing a custom-scheme request of the web view with status, type and body.
// WebKit replaces the header map that fetch sees, so the content type goes
// into the HTTP headers as well as into the response itself.
#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

#include "platform/shell/invocation.hpp"
#include "platform/shell/paced_answer_stream.hpp"

namespace tervalon::shell {

// `paced`: the body goes as WebKit's sockets take it, in the main loop's spare
// turns (paced_answer_stream); none: WebKit takes it as fast as it reads.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type, Bytes body,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           const AnswerTurns* paced = nullptr);

}  // namespace tervalon::shell
