// Linked only into the end-to-end tests' host: the processor time that
// `web_process_cost` reports is TERVALON_TEST_PROCESSOR_SCALE times the real
// one, so that a test's ordinary page passes the page's backstop.
#include <cstdlib>
#include <string>

#include "src/commands/web_process_cost.hpp"

namespace tervalon {

std::uint64_t processor_cost_test_scale() {
  const char* scale = std::getenv("TERVALON_TEST_PROCESSOR_SCALE");
  if (scale == nullptr) return 1;
  const unsigned long long value = std::strtoull(scale, nullptr, 10);
  return value > 0 ? value : 1;
}

}  // namespace tervalon
