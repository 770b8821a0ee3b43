/*
 * Wraps an OpenSSL digest context: the constructor starts it, update feeds it piece by piece, and
 * hex_digest finalizes it, so hex_digest must be called once and last.
 */
#include "platform/files/sha256_stream.hpp"

#include <openssl/evp.h>

#include <array>
#include <new>

namespace tervalon::files {

struct Sha256Stream::State {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
  // Only a failed allocation can stop a digest from starting.
  if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    throw std::bad_alloc();
  }
}

// Defined here because State is incomplete in the header, where unique_ptr could not delete it.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
}

std::string Sha256Stream::hex_digest() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, digest.data(), &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  // SHA-256 gives 32 bytes, hence 64 digits; the byte 0x0a becomes `0a`.
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xf];
  }
  return text;
}

}  // namespace tervalon::files
