#pragma once
// SHA-256 over bytes that arrive in pieces, for hashing a file while it is
// copied or read, without holding it whole.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tervalon::files {

class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  // 64 lower-case hex digits; the stream is finished afterwards.
  std::string hex_digest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tervalon::files
