#pragma once
// minisign keys and signatures, verified with libsodium (Ed25519).
//
// Both the public-key setting and the signature of an update are the base64
// text of the whole minisign file: a public key file is an untrusted comment
// line and a key line; a signature file is an untrusted comment line, the
// signature line, a "trusted comment: " line and the global signature line,
// which signs the signature together with the trusted comment.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace tervalon::plugins::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the file
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

Result<MinisignPublicKey> read_public_key(std::string_view base64_file);
Result<MinisignSignature> read_signature(std::string_view base64_file);

// Checks the key id, the signature over `message`, then the global signature
// over the trusted comment. Success means the trusted comment is the signer's.
Result<void> verify_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                              std::span<const std::uint8_t> message);

// The version a trusted comment names: its tab-separated field "version:<v>".
std::optional<std::string> signed_version(std::string_view trusted_comment);

}  // namespace tervalon::plugins::updater
