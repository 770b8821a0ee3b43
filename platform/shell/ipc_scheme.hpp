#pragma once
// The ipc:// scheme: the page's IPC calls arrive here on the main thread, pass
// the request checks, go through the door, and are answered once from any thread.
#include <functional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "platform/shell/app_handle.hpp"
#include "platform/shell/ipc_door.hpp"
#include "platform/shell/paced_answer_stream.hpp"

namespace tervalon::shell {

struct IpcEndpoint {
  IpcDoor& door;
  std::string invoke_key;
  std::vector<std::string> trusted_origins;  // the app's origin first
  AppHandle* app = nullptr;                  // handed to every call
  AnswerTurns answer_turns;                  // what large answers share of the main loop
};

// The label of the window a web view belongs to, as the permission check sees it.
inline constexpr const char* kWindowLabelKey = "tervalon-window-label";

// `endpoint` outlives the web context.
void register_ipc_scheme(WebKitWebContext* context, IpcEndpoint& endpoint);

}  // namespace tervalon::shell
