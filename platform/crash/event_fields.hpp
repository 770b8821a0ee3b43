#pragma once
// The members every event gets from the client before the before-send hook sees it.
#include <chrono>
#include <string>
#include <string_view>

#include "platform/crash/crash.hpp"

namespace tervalon::crash {

inline constexpr std::string_view sdk_name = "tervalon.crash";
inline constexpr std::string_view sdk_version = "1.0.0";

// Facts about the machine, read once when the client starts.
struct HostFacts {
  nlohmann::json contexts;  // "os" and "runtime"
  std::string server_name;
  static HostFacts collect();
};

// 32 lowercase hexadecimal digits from the system's random source.
std::string new_event_id();

// UTC, millisecond precision: 2024-05-01T10:20:30.123Z
std::string rfc3339(std::chrono::system_clock::time_point when);

// Sets event_id, timestamp, platform, level, release, environment,
// server_name, sdk and the os/runtime contexts where the event has none.
void fill_event_fields(Event& event, const ClientOptions& options, const HostFacts& host,
                       std::chrono::system_clock::time_point now);

}  // namespace tervalon::crash
