#pragma once
// Helpers shared by the plugins for answering one call.
#include <string_view>
#include <utility>

#include "platform/result.hpp"
#include "platform/shell/invocation.hpp"

namespace tervalon::plugins {

// Gives the call the bare command name ("read_file", not "plugin:fs|read_file"):
// the argument error texts name the command as the plugin knows it.
inline void name_call(shell::Invocation& call, std::string_view command) { call.command = std::string(command); }

inline void answer(const shell::ReplyChannel& reply, Result<shell::Answer> outcome) {
  if (!outcome) {
    reply.reject(shell::Json(outcome.error()));
    return;
  }
  if (auto* bytes = std::get_if<shell::Bytes>(&outcome.value())) {
    reply.resolve_bytes(std::move(*bytes));
  } else {
    reply.resolve(std::move(std::get<shell::Json>(outcome.value())));
  }
}

inline void answer(const shell::ReplyChannel& reply, Result<shell::Json> outcome) {
  if (outcome) {
    reply.resolve(std::move(outcome).value());
  } else {
    reply.reject(shell::Json(outcome.error()));
  }
}

}  // namespace tervalon::plugins
