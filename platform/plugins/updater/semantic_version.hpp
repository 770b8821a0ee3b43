#pragma once
// Versions as the update endpoint and the package information write them:
// "MAJOR.MINOR.PATCH", optionally "-pre.release" and "+build".
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tervalon::plugins::updater {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // empty: a release
  std::string build;                     // ignored when ordering

  static std::optional<SemanticVersion> parse(std::string_view text);
  std::string text() const;
};

// Precedence order: build metadata does not count, a pre-release sorts before
// its release, numeric identifiers compare as numbers.
std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b);

inline bool is_newer(const SemanticVersion& candidate, const SemanticVersion& running) {
  return compare(candidate, running) == std::strong_ordering::greater;
}

}  // namespace tervalon::plugins::updater
