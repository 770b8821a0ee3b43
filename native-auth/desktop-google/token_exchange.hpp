#pragma once
// Redeems the authorization code at the identity provider's token endpoint
// (a form POST) and takes the identity token out of the answer.
#include <chrono>
#include <string>

#include "platform/result.hpp"

namespace tervalon::native_auth::desktop_google {

struct TokenRequest {
  std::string endpoint;  // https URL; tests name a loopback one
  std::string client_id;
  std::string client_secret;
  std::string code;
  std::string code_verifier;
  std::string redirect_uri;
  std::chrono::milliseconds timeout{20'000};
};

// The `id_token` text of a 2xx JSON answer (1 to 20000 bytes), or one of the
// flow's fixed sentences. The underlying error is never part of them.
Result<std::string> exchange_code_for_id_token(const TokenRequest& request);

}  // namespace tervalon::native_auth::desktop_google
