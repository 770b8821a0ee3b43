#include "platform/shell/invocation.hpp"

#include <atomic>
#include <utility>

namespace tervalon::shell {

// The sink is called at most once: the first answer wins, later ones are
// dropped. When the last copy goes away unanswered, the call is rejected so
// the page's promise settles.
struct ReplyChannel::State {
  explicit State(Sink s) : sink(std::move(s)) {}
  ~State() {
    if (!done.exchange(true) && sink) {
      sink(Response{false, Json("the command ended without an answer")});
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void answer(Response response) {
    if (done.exchange(true) || !sink) return;
    Sink take = std::move(sink);
    take(std::move(response));
  }

  Sink sink;
  std::atomic<bool> done{false};
};

ReplyChannel::ReplyChannel(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

void ReplyChannel::resolve(Json value) const {
  if (state_) state_->answer(Response{true, std::move(value)});
}

void ReplyChannel::resolve_bytes(Bytes bytes) const {
  if (state_) state_->answer(Response{true, std::move(bytes)});
}

void ReplyChannel::resolve_text(JsonText text) const {
  if (state_) state_->answer(Response{true, std::move(text)});
}

void ReplyChannel::reject(Json error) const {
  if (state_) state_->answer(Response{false, std::move(error)});
}

bool ReplyChannel::answered() const { return !state_ || state_->done.load(); }

void answer(const ReplyChannel& reply, Result<Answer> outcome) {
  if (!outcome) return reply.reject(Json(std::move(outcome).error()));
  if (auto* bytes = std::get_if<Bytes>(&outcome.value())) return reply.resolve_bytes(std::move(*bytes));
  if (auto* text = std::get_if<JsonText>(&outcome.value())) return reply.resolve_text(std::move(*text));
  reply.resolve(std::move(std::get<Json>(outcome.value())));
}

void answer(const ReplyChannel& reply, Result<Json> outcome) {
  if (!outcome) return reply.reject(Json(std::move(outcome).error()));
  reply.resolve(std::move(outcome).value());
}

}  // namespace tervalon::shell
