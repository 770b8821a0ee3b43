#pragma once
// One IPC call from the page: what the door hands to a plugin or to the app's
// command handler. The reply channel may be answered from any thread; the
// shell posts the answer back to the main loop.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"

namespace tervalon::shell {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// The body of a call: JSON arguments, or raw bytes (a file write).
using Payload = std::variant<Json, Bytes>;

// A JSON value already written as text (a listing's stored rows), sent on as it is.
struct JsonText {
  std::string text;
};

// What a call resolves with: a JSON value, raw bytes (a file read), or JSON text.
using Answer = std::variant<Json, Bytes, JsonText>;

struct Response {
  bool resolved = true;  // false: rejected, `body` holds the error value
  Answer body;
};

// Answers one call exactly once. Copies share the same call; only the first
// answer counts. A call whose every copy is dropped unanswered is rejected, so
// the page's promise never hangs.
class ReplyChannel {
 public:
  using Sink = std::function<void(Response)>;

  ReplyChannel() = default;
  explicit ReplyChannel(Sink sink);

  void resolve(Json value) const;
  void resolve_bytes(Bytes bytes) const;
  void resolve_text(JsonText text) const;
  void reject(Json error) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Settles a call with an outcome: its value (JSON or raw bytes), or its error
// text as the rejection.
void answer(const ReplyChannel& reply, Result<Answer> outcome);
void answer(const ReplyChannel& reply, Result<Json> outcome);

class AppHandle;

struct Invocation {
  std::string command;
  Payload payload;
  // Request headers with lower-case names, values already percent-decoded
  // (for example "tervalon-path" and "tervalon-options" of a file write).
  std::map<std::string, std::string> headers;
  ReplyChannel reply;
  AppHandle* app = nullptr;  // the running application; outlives every call
};

// Takes the invocation (moving out of it) and returns true, or returns false
// and leaves it untouched when the command is not one of its own.
using CommandHandler = std::function<bool(Invocation&)>;

// The shell's argument rule: one named text argument of a command, or the
// argument error text ("invalid args `key` for command `cmd`: reason").
Result<std::string> extract_string(const Invocation& call, std::string_view key);

// The same rule for a member of any JSON kind (no type check).
Result<Json> extract_value(const Invocation& call, std::string_view key);

// The argument error text of one key: "invalid args `key` for command `cmd`: "
// and the reason. For commands that check kinds other than text themselves.
std::string argument_error(const Invocation& call, std::string_view key, std::string_view reason);

// The type mismatch reason of the argument rule: "invalid type: " and the kind
// and value found (`describe_json_kind`), ", expected " and the kind wanted.
std::string type_mismatch(const Json& found, std::string_view expected);
std::string describe_json_kind(const Json& value);

}  // namespace tervalon::shell
