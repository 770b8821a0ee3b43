#pragma once
// A minisign key pair made at test time with libsodium, and signatures in the
// form the update endpoint hands out (base64 of the whole signature file).
#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tervalon::updater_testing {

inline std::string base64(std::span<const std::uint8_t> bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

inline std::string base64(std::string_view text) {
  return base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The lines of a signature file, before they are joined and encoded.
struct SignatureParts {
  std::vector<std::uint8_t> signature_line;  // "ED" or "Ed", key id, signature
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};

  std::string encoded() const {
    const std::string file = "untrusted comment: signature from a test key\n" + base64(signature_line) +
                             "\ntrusted comment: " + trusted_comment + "\n" + base64(global_signature) + "\n";
    return base64(file);
  }
};

class TestSigningKey {
 public:
  TestSigningKey() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // The value of the `pubkey` setting: base64 of the public key file.
  std::string public_key_setting() const {
    std::vector<std::uint8_t> line{'E', 'd'};
    line.insert(line.end(), key_id_.begin(), key_id_.end());
    line.insert(line.end(), public_key_.begin(), public_key_.end());
    return base64("untrusted comment: minisign public key " + std::string(16, '0') + "\n" + base64(line) + "\n");
  }

  SignatureParts sign_parts(std::span<const std::uint8_t> message, std::string trusted_comment,
                            bool prehashed = true) const {
    std::array<std::uint8_t, 64> signature{};
    if (prehashed) {
      std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
      crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(), secret_key_.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_key_.data());
    }
    SignatureParts parts;
    parts.signature_line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
    parts.signature_line.insert(parts.signature_line.end(), key_id_.begin(), key_id_.end());
    parts.signature_line.insert(parts.signature_line.end(), signature.begin(), signature.end());
    parts.trusted_comment = std::move(trusted_comment);
    std::vector<std::uint8_t> global(signature.begin(), signature.end());
    global.insert(global.end(), parts.trusted_comment.begin(), parts.trusted_comment.end());
    crypto_sign_detached(parts.global_signature.data(), nullptr, global.data(), global.size(), secret_key_.data());
    return parts;
  }

  std::string sign(std::span<const std::uint8_t> message, std::string trusted_comment, bool prehashed = true) const {
    return sign_parts(message, std::move(trusted_comment), prehashed).encoded();
  }

 private:
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<std::uint8_t, 8> key_id_{};
};

}  // namespace tervalon::updater_testing
