/*
 * Completes an event with default members and facts about the host. The facts are collected
 * separately and passed in, while an id and a timestamp are made on each call to
 * fill_event_fields. That function adds a top-level member only where its key is absent, then
 * merges the contexts one by one.
 */
#include "platform/crash/event_fields.hpp"

#include <gnu/libc-version.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <random>

namespace tervalon::crash {

HostFacts HostFacts::collect() {
  HostFacts facts;
  facts.contexts = nlohmann::json::object();
  utsname names{};
  if (uname(&names) == 0) {
    facts.contexts["os"] = {{"name", names.sysname}, {"version", names.release}, {"kernel_version", names.version}};
  }
  facts.contexts["runtime"] = {{"name", "glibc"}, {"version", gnu_get_libc_version()}};
  std::array<char, 256> host{};
  // The last byte stays zero, so a truncated name is still terminated.
  if (gethostname(host.data(), host.size() - 1) == 0) facts.server_name = host.data();
  return facts;
}

std::string new_event_id() {
  std::array<unsigned char, 16> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    // An id only has to be unique; a weaker source is acceptable when the kernel refuses.
    std::random_device device;
    for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
  }
  // Only the marked bits change: 0xab in byte 6 becomes 0x4b and 0xff in byte 8 becomes 0xbf, so
  // digit 13 of the id is 4 and digit 17 is 8, 9, a or b.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // UUID version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  static constexpr char digits[] = "0123456789abcdef";
  std::string id;
  id.reserve(32);
  for (unsigned char byte : bytes) {
    id += digits[byte >> 4];
    id += digits[byte & 0x0f];
  }
  return id;
}

std::string rfc3339(std::chrono::system_clock::time_point when) {
  // For example, 1714558830123 ms splits into 1714558830 whole seconds and 123 ms.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::array<char, 40> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis % 1000));
  return text.data();
}

void fill_event_fields(Event& event, const ClientOptions& options, const HostFacts& host,
                       std::chrono::system_clock::time_point now) {
  if (!event.is_object()) event = Event::object();
  // A key that is present with a null value counts as set. The value argument is built even when
  // it is then dropped.
  auto set_missing = [&event](const char* key, nlohmann::json value) {
    if (!event.contains(key)) event[key] = std::move(value);
  };
  set_missing("event_id", new_event_id());
  set_missing("timestamp", rfc3339(now));
  set_missing("platform", "native");
  set_missing("level", "error");
  if (!options.release.empty()) set_missing("release", options.release);
  if (!options.environment.empty()) set_missing("environment", options.environment);
  if (!host.server_name.empty()) set_missing("server_name", host.server_name);
  set_missing("sdk", {{"name", sdk_name}, {"version", sdk_version}});
  auto& contexts = event["contexts"];
  // Indexing creates a null member when the event has no contexts; that, or a value of another
  // kind, is replaced by an empty object.
  if (!contexts.is_object()) contexts = nlohmann::json::object();
  for (const auto& [name, context] : host.contexts.items()) {
    // Merging stops at this level: an event's own "os" stays as it is, without the host's version
    // added.
    if (!contexts.contains(name)) contexts[name] = context;
  }
}

}  // namespace tervalon::crash
