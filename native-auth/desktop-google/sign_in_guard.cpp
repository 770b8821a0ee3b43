#include "native-auth/desktop-google/sign_in_guard.hpp"

#include <atomic>

namespace tervalon::native_auth::desktop_google {
namespace {

// The one piece of state that sign-ins on different threads share. It guards
// no other data, so the exchange only has to be one indivisible step.
std::atomic<bool> sign_in_in_progress{false};

}  // namespace

std::optional<SignInInProgressGuard> SignInInProgressGuard::take() {
  if (sign_in_in_progress.exchange(true)) return std::nullopt;
  return std::optional<SignInInProgressGuard>(std::in_place, Taken{});
}

SignInInProgressGuard::~SignInInProgressGuard() { sign_in_in_progress.store(false); }

}  // namespace tervalon::native_auth::desktop_google
