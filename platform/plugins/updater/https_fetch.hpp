#pragma once
// One https GET with libcurl, streamed chunk by chunk. Plain http and
// redirects to anything but https are refused.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace tervalon::plugins::updater {

struct FetchOptions {
  std::chrono::milliseconds timeout{0};  // whole transfer; 0: no limit
  std::string accept;                    // Accept header; empty: none
  // Extra certificate authorities to trust (PEM file); empty: the system's.
  // Only tests set it.
  std::string ca_file;
  // Once a successful answer begins: its announced length, when it has one.
  std::function<void(std::optional<std::uint64_t>)> on_start;
  std::function<void(std::size_t)> on_chunk;  // after each chunk of the body
};

struct FetchedBody {
  long status = 0;
  std::vector<std::uint8_t> body;
};

// Any answer status comes back as a value except those of an aborted body:
// the body of an answer other than 2xx is not read (status kept, body empty).
Result<FetchedBody> https_get(const std::string& url, const FetchOptions& options);

bool is_https_url(std::string_view url);

}  // namespace tervalon::plugins::updater
