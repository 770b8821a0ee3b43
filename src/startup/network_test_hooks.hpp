#pragma once
// The end-to-end tests' seam of the web view's network guard: defined only in
// the test builds of the host (`tervalon-e2e`, `tervalon-sign-in-e2e`),
// absent from the shipped executable.
#include <string>
#include <vector>

namespace tervalon {

[[gnu::weak]] void apply_network_test_hooks(std::vector<std::string>& outside_origins);

}  // namespace tervalon
