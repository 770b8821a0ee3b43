#pragma once
// The end-to-end tests' seam of the desktop sign-in: defined only in the test
// build of the host (`tervalon-sign-in-e2e`), absent from the shipped executable.
#include "native-auth/desktop-google/desktop_google_sign_in.hpp"

namespace tervalon {

[[gnu::weak]] void apply_sign_in_test_hooks(native_auth::desktop_google::IdentityProvider& provider);

}  // namespace tervalon
