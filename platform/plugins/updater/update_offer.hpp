#pragma once
// What the update endpoint offers: the answer's `version`, `notes`,
// `pub_date`, and `url` + `signature` for this platform, either under
// `platforms` or at the top level.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/plugins/updater/semantic_version.hpp"
#include "platform/result.hpp"

namespace tervalon::plugins::updater {

using Json = nlohmann::json;

struct UpdateOffer {
  std::string version;
  std::string current_version;
  Json notes;  // text, or null when the answer has none
  Json date;   // `pub_date` text, or null
  std::string url;
  std::string signature;
  Json raw;  // the whole answer
};

// The endpoint pattern with `{{arch}}` and `{{current_version}}` filled in.
std::string endpoint_url(std::string_view pattern, std::string_view arch, std::string_view current_version);

// An offer when the answer names a version strictly newer than `current`,
// nothing when it does not; a malformed answer is an error.
Result<std::optional<UpdateOffer>> read_update_answer(const Json& answer, const SemanticVersion& current,
                                                      std::string_view platform_key);

}  // namespace tervalon::plugins::updater
