// Linked only into the test builds of the host: the web view may also load
// from the loopback stand-ins a test starts (the account service, the server
// of a service-pointed interface), named by their origins, space-separated,
// in TERVALON_TEST_ALLOWED_ORIGINS.
#include "src/startup/network_test_hooks.hpp"

#include <cstdlib>
#include <sstream>

#include "platform/shell/network_rules.hpp"

namespace tervalon {

void apply_network_test_hooks(std::vector<std::string>& outside_origins) {
  const char* listed = std::getenv("TERVALON_TEST_ALLOWED_ORIGINS");
  if (!listed) return;
  std::istringstream words{std::string(listed)};
  for (std::string word; words >> word;) {
    if (auto origin = shell::network_origin(word)) outside_origins.push_back(*origin);
  }
}

}  // namespace tervalon
