#pragma once
// One desktop Google sign-in at a time in the whole process: the first step
// of a sign-in takes the process-wide flag, and the guard it gets clears the
// flag when the sign-in ends, however it ends (stack unwinding included).
#include <optional>

namespace tervalon::native_auth::desktop_google {

class SignInInProgressGuard {
  struct Taken {
    explicit Taken() = default;
  };

 public:
  // The guard, or nothing when another sign-in holds the flag; a refused take
  // leaves the flag to the sign-in that holds it.
  static std::optional<SignInInProgressGuard> take();

  explicit SignInInProgressGuard(Taken) {}
  SignInInProgressGuard(const SignInInProgressGuard&) = delete;
  SignInInProgressGuard& operator=(const SignInInProgressGuard&) = delete;
  ~SignInInProgressGuard();
};

}  // namespace tervalon::native_auth::desktop_google
