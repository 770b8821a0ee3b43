#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "native-auth/native_auth_commands.hpp"
#include "native-auth/sign_in_rules.hpp"

namespace tervalon::native_auth {
namespace {

constexpr const char* kAuthorizationFailed = "Google authorization failed";

// Both texts are taken before either rule runs, and the challenge's sentence
// wins when both are bad. The client ID is only checked: the flow signs in
// with the desktop client of its own configuration, whatever ID is named.
Result<std::string> checked_nonce(const shell::Invocation& call) {
  auto nonce = shell::extract_string(call, "nonce");
  if (!nonce) return fail(nonce.error());
  auto server_client_id = shell::extract_string(call, "serverClientId");
  if (!server_client_id) return fail(server_client_id.error());
  if (!is_valid_nonce(nonce.value())) return fail("Invalid authorization challenge");
  if (!is_google_client_id(server_client_id.value())) return fail("Invalid Google server client ID");
  return std::move(nonce).value();
}

CommandOutcome credential(DesktopSignInResult result) {
  if (auto* token = std::get_if<IdToken>(&result)) return shell::Json::object({{"idToken", std::move(token->token)}});
  if (std::holds_alternative<SignInCancelled>(result)) return shell::Json::object({{"cancelled", true}});
  return fail(std::move(std::get<SignInFailed>(result).message));
}

// A flow that throws has no outcome to pass on; what it threw says nothing the
// page could use.
CommandOutcome run_flow(const DesktopSignIn& flow, const shell::AppHandle& app, const std::string& nonce) {
  try {
    return credential(flow(app, nonce));
  } catch (...) {
    return fail(kAuthorizationFailed);
  }
}

// The call from the hand-over on. Exactly one side answers it: the flow's
// task, or the failed start of that task, whichever claims it first. A task
// that is dropped without running leaves the call to this object's end.
class HandedOverCall {
 public:
  explicit HandedOverCall(shell::ReplyChannel reply) : reply_(std::move(reply)) {}
  ~HandedOverCall() { reply_.reject(shell::Json(kAuthorizationFailed)); }  // no effect once answered
  HandedOverCall(const HandedOverCall&) = delete;
  HandedOverCall& operator=(const HandedOverCall&) = delete;

  bool claim() { return !claimed_.exchange(true); }
  void answer(CommandOutcome outcome) const { shell::answer(reply_, std::move(outcome)); }

 private:
  shell::ReplyChannel reply_;
  std::atomic<bool> claimed_{false};
};

}  // namespace

void start_on_blocking_pool(shell::AppHandle& app, runtime::Task task) {
  app.runtime().spawn_blocking(std::move(task));
}

void google_sign_in(const shell::Invocation& call, const NativeAuthServices& services) {
  auto nonce = checked_nonce(call);
  if (!nonce) return call.reply.reject(shell::Json(nonce.error()));

  auto handed_over = std::make_shared<HandedOverCall>(call.reply);
  const shell::AppHandle* app = call.app;  // the running application outlives every call
  try {
    // The flow waits for the reader in the browser, for minutes if need be: it
    // gets a blocking thread, and no worker waits for it.
    services.start_blocking(*call.app, [handed_over, flow = services.desktop_sign_in, app,
                                        nonce = std::move(nonce).value()] {
      if (!handed_over->claim()) return;
      handed_over->answer(run_flow(flow, *app, nonce));
    });
  } catch (...) {
    // The task may still sit in the pool's queue; claiming it here keeps a
    // flow from starting later for a call that was already refused.
    if (handed_over->claim()) handed_over->answer(fail(kAuthorizationFailed));
  }
}

}  // namespace tervalon::native_auth
