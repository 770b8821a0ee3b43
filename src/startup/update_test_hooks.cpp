// Linked only into `tervalon-update-e2e`: the updater asks a loopback endpoint
// made by the test, verifies with the test's key, and trusts the test's
// certificate authority.
#include <cstdlib>

#include "src/startup/update_test_hooks.hpp"

namespace tervalon {

void apply_update_test_hooks(plugins::UpdaterSettings& settings, plugins::UpdaterEnvironment& environment) {
  if (const char* endpoint = std::getenv("TERVALON_TEST_UPDATE_ENDPOINT")) settings.endpoints = {endpoint};
  if (const char* pubkey = std::getenv("TERVALON_TEST_UPDATE_PUBKEY")) settings.pubkey = pubkey;
  if (const char* authority = std::getenv("TERVALON_TEST_UPDATE_AUTHORITY")) environment.trusted_ca_file = authority;
}

}  // namespace tervalon
