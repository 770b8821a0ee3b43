/*
 * Fills in the endpoint address and turns the endpoint's JSON answer into an offer, an empty
 * result or an error. The version is judged before the download fields, so an answer that names
 * nothing newer succeeds even without a url or signature. The signature is carried along as text
 * and is not checked here.
 */
#include "platform/plugins/updater/update_offer.hpp"

namespace tervalon::plugins::updater {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains the pattern is not
  // expanded again. The pattern must not be empty, or the loop would not end.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Null covers both a missing member and one that is not a string. The pointer leads into the
// object, which must outlive it.
const Json* text_member(const Json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? &*found : nullptr;
}

}  // namespace

std::string endpoint_url(std::string_view pattern, std::string_view arch, std::string_view current_version) {
  std::string url(pattern);
  replace_all(url, "{{arch}}", arch);
  replace_all(url, "{{current_version}}", current_version);
  return url;
}

Result<std::optional<UpdateOffer>> read_update_answer(const Json& answer, const SemanticVersion& current,
                                                      std::string_view platform_key) {
  if (!answer.is_object()) return fail("the updater response is not a JSON object");
  const Json* version_text = text_member(answer, "version");
  if (!version_text) return fail("the `version` field was not set on the updater response");
  auto offered = SemanticVersion::parse(version_text->get<std::string>());
  if (!offered) return fail("the `version` field of the updater response is not a version: " + version_text->get<std::string>());
  // Only a newer version is an update: an equal or older one (a downgrade) is not offered.
  if (!is_newer(*offered, current)) return std::optional<UpdateOffer>();

  // This platform's entry when the answer lists platforms, else the top level.
  const Json* source = &answer;
  // Once platforms is an object there is no falling back to the top level: a missing entry is an
  // error. A platforms member of another type is ignored.
  if (auto platforms = answer.find("platforms"); platforms != answer.end() && platforms->is_object()) {
    auto entry = platforms->find(std::string(platform_key));
    if (entry == platforms->end() || !entry->is_object()) {
      return fail("the platform `" + std::string(platform_key) + "` was not found on the updater response");
    }
    source = &*entry;
  }
  const Json* url = text_member(*source, "url");
  if (!url) return fail("the `url` field was not set on the updater response");
  const Json* signature = text_member(*source, "signature");
  if (!signature) return fail("the `signature` field was not set on the updater response");

  UpdateOffer offer;
  // Kept as the answer spells it, because the updater later compares this text with the signed
  // version character by character.
  offer.version = version_text->get<std::string>();
  offer.current_version = current.text();
  // Notes and date come from the top level even when the url comes from a platform entry; a value
  // that is not text becomes null.
  const Json* notes = text_member(answer, "notes");
  offer.notes = notes ? *notes : Json(nullptr);
  const Json* date = text_member(answer, "pub_date");
  offer.date = date ? *date : Json(nullptr);
  offer.url = url->get<std::string>();
  offer.signature = signature->get<std::string>();
  offer.raw = answer;
  return std::optional<UpdateOffer>(std::move(offer));
}

}  // namespace tervalon::plugins::updater
