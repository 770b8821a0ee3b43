#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "native-auth/native_auth_commands.hpp"
#include "platform/plugins/common/optional_arguments.hpp"

namespace tervalon::native_auth {
namespace {

constexpr std::array<std::string_view, 4> kEvents = {"screen_view", "book_imported", "excerpt_created",
                                                     "node_reorganized"};
constexpr std::array<std::string_view, 5> kScreens = {"login", "shelf", "signup", "reader", "account"};

// Exact bytes only: no trimming, case folding or prefix match.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view text) {
  for (std::string_view entry : list) {
    if (entry == text) return true;
  }
  return false;
}

}  // namespace

// This host runs no analytics of its own: a supported event is refused with
// the same sentence as a consent change, anything else as unsupported.
CommandOutcome analytics_event(const shell::Invocation& call) {
  auto name = shell::extract_string(call, "name");
  if (!name) return fail(name.error());
  std::optional<std::string> screen;
  if (auto read = plugins::OptionalArguments(call).read("screen", screen); !read) return fail(read.error());

  if (!listed(kEvents, name.value())) return fail("Unsupported analytics event");
  if (screen && !listed(kScreens, *screen)) return fail("Unsupported analytics event");
  return fail("Native analytics is not configured for this platform");
}

}  // namespace tervalon::native_auth
