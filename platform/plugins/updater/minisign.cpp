/*
 * Turns base64-wrapped minisign files into keys and signatures and checks a message against them
 * with libsodium. Both readers decode the wrapping first, split the text into lines and then
 * decode the base64 lines inside it. verify_signature takes the parsed pair, and signed_version
 * picks one field out of the trusted comment, which counts for something only once
 * verify_signature has succeeded. Nothing is kept between calls except libsodium's own
 * initialisation, which the readers trigger.
 */
#include "platform/plugins/updater/minisign.hpp"

#include <algorithm>
#include <vector>

#include <sodium.h>

namespace tervalon::plugins::updater {
namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Four characters carry three bytes, and the extra 3 leave room for an incomplete last group: 56
  // characters get 45 bytes of room for 42 decoded ones.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success, so comparing it with the end of the text is what refuses trailing garbage.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // With <= a final newline yields one more, empty line, which the loop at the end drops:
  // "a\r\nb\n" becomes "a", "b", "" and then "a", "b".
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The decoded file text of a setting or an answer field.
std::optional<std::vector<std::string>> file_lines(std::string_view base64_file) {
  auto decoded = decode_base64(base64_file);
  if (!decoded) return std::nullopt;
  return lines_of(std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
}

}  // namespace

Result<MinisignPublicKey> read_public_key(std::string_view base64_file) {
  if (sodium_init() < 0) return fail("the signature library could not start");
  auto lines = file_lines(base64_file);
  if (!lines || lines->size() != 2) return fail("the update public key is not a minisign public key");
  auto raw = decode_base64((*lines)[1]);
  if (!raw || raw->size() != 2 + 8 + 32 || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
    return fail("the update public key is not a minisign public key");
  }
  MinisignPublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

Result<MinisignSignature> read_signature(std::string_view base64_file) {
  if (sodium_init() < 0) return fail("the signature library could not start");
  auto lines = file_lines(base64_file);
  if (!lines || lines->size() != 4 || !(*lines)[2].starts_with(kTrustedPrefix)) {
    return fail("the update signature is not a minisign signature");
  }
  auto raw = decode_base64((*lines)[1]);
  auto global = decode_base64((*lines)[3]);
  if (!raw || raw->size() != 2 + 8 + 64 || (*raw)[0] != 'E' || ((*raw)[1] != 'd' && (*raw)[1] != 'D') || !global ||
      global->size() != 64) {
    return fail("the update signature is not a minisign signature");
  }
  MinisignSignature signature;
  signature.prehashed = (*raw)[1] == 'D';
  std::copy_n(raw->begin() + 2, 8, signature.key_id.begin());
  std::copy_n(raw->begin() + 10, 64, signature.signature.begin());
  // The prefix is cut off because the global signature covers just the text after it.
  signature.trusted_comment = (*lines)[2].substr(kTrustedPrefix.size());
  std::copy_n(global->begin(), 64, signature.global_signature.begin());
  return signature;
}

Result<void> verify_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                              std::span<const std::uint8_t> message) {
  if (signature.key_id != key.key_id) return fail("the update was signed with another key than the update public key");

  int verified = -1;
  if (signature.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
  } else {
    verified = crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data());
  }
  if (verified != 0) return fail("the update package signature is invalid");

  // The global signature is made over the 64 signature bytes followed directly by the comment
  // text, so this order must stay.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) != 0) {
    return fail("the trusted comment of the update signature is invalid");
  }
  return {};
}

// Returns the first non-empty version field: "timestamp:1\tversion:1.2.3" gives "1.2.3". A bare
// "version:" is passed over and the search goes on.
std::optional<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view kField = "version:";
  std::size_t start = 0;
  while (start <= trusted_comment.size()) {
    auto end = trusted_comment.find('\t', start);
    if (end == std::string_view::npos) end = trusted_comment.size();
    const auto field = trusted_comment.substr(start, end - start);
    if (field.starts_with(kField) && field.size() > kField.size()) return std::string(field.substr(kField.size()));
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace tervalon::plugins::updater
