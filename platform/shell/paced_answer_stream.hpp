#pragma once
// The body of a large IPC answer as WebKit reads it: a piece at a time, each
// only once WebKit's sockets to its processes can take more (webkit_sockets)
// and the main loop has a turn to spare (AnswerTurns). The stream can be
// polled, so WebKit waits for it on the main loop: no thread sleeps and
// nothing looks again on a timer. The host then holds what the web process has
// not taken yet (within the page's budget of book bytes in flight), not
// WebKit, and a small answer never queues behind megabytes of another. A page
// that takes nothing costs no CPU.
#include <chrono>
#include <memory>

#include <gio/gio.h>

#include "platform/shell/invocation.hpp"

namespace tervalon::shell {

// The turns of one main loop that large answers share: one piece of one
// answer each time the loop has nothing of higher priority to do. WebKit
// reads an answer in 8 KiB pieces, each a turn of the main loop, and with a
// few large answers under way every other task of the loop (a file loaded for
// the page, a dialog, the page's small answers) waited behind a few of their
// pieces at each of its own steps. The answers waiting take their turns in
// the order they came to wait. A loop that never has a turn to spare (a
// window redrawn without pause on a busy machine) would hold them for good:
// after `starved` without a turn, a few pieces go at the loop's default
// priority. Main thread only; copies share the turns.
class AnswerTurns {
 public:
  explicit AnswerTurns(std::chrono::milliseconds starved = std::chrono::milliseconds(50));

  struct State;

 private:
  friend GInputStream* paced_answer_stream(Bytes body, const AnswerTurns& turns);
  std::shared_ptr<State> state_;
};

GInputStream* paced_answer_stream(Bytes body, const AnswerTurns& turns);

}  // namespace tervalon::shell
