#pragma once
// A running application for plugin and command tests: real folders below a
// temporary root, a real runtime and file scope, and replies that a test can
// wait for.
#include <chrono>
#include <functional>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/folders.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/app_handle.hpp"
#include "platform/shell/file_scope.hpp"
#include "platform/shell/invocation.hpp"
#include "tests/support/temp_folder.hpp"

namespace tervalon::testing {

// The folders of design: data and local data are one folder.
inline shell::Folders folders_below(const std::filesystem::path& root) {
  shell::Folders folders;
  folders.app_data = root / "data" / "app.id";
  folders.app_local_data = folders.app_data;
  folders.app_config = root / "config" / "app.id";
  folders.app_cache = root / "cache" / "app.id";
  folders.app_log = root / "state" / "app.id" / "logs";
  return folders;
}

// Collects the one answer of a call, from whatever thread gives it.
class ReplyProbe {
 public:
  ReplyProbe() : state_(std::make_shared<State>()) {}

  shell::ReplyChannel channel() const {
    return shell::ReplyChannel([state = state_](shell::Response response) {
      std::lock_guard lock(state->mutex);
      state->response = std::move(response);
      state->ready.notify_all();
    });
  }
  bool answered() const {
    std::lock_guard lock(state_->mutex);
    return state_->response.has_value();
  }
  // Waits up to five seconds; a call never answered fails the test that reads it.
  std::optional<shell::Response> wait() const {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait_for(lock, std::chrono::seconds(5), [&] { return state_->response.has_value(); });
    return state_->response;
  }
  // The rejection text, or "<resolved>" when the call succeeded.
  std::string error() const {
    auto response = wait();
    if (!response) return "<no answer>";
    if (response->resolved) return "<resolved>";
    const auto& body = std::get<shell::Json>(response->body);
    return body.is_string() ? body.get<std::string>() : body.dump();
  }
  // A value answered as JSON text is read back as the page would read it.
  shell::Json value() const {
    auto response = wait();
    if (response && response->resolved) {
      if (auto* text = std::get_if<shell::JsonText>(&response->body)) return shell::Json::parse(text->text);
    }
    if (!response || !response->resolved || !std::holds_alternative<shell::Json>(response->body)) {
      return shell::Json("<no value: " + error() + ">");
    }
    return std::get<shell::Json>(response->body);
  }
  shell::Bytes bytes() const {
    auto response = wait();
    if (!response || !response->resolved || !std::holds_alternative<shell::Bytes>(response->body)) return {};
    return std::get<shell::Bytes>(response->body);
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<shell::Response> response;
  };
  std::shared_ptr<State> state_;
};

class FakeApp final : public shell::AppHandle {
 public:
  explicit FakeApp(const std::filesystem::path& root) : folders_(folders_below(root)), scope_(folders_) {}

  runtime::Runtime& runtime() override { return runtime_; }
  const shell::Folders& folders() const override { return folders_; }
  shell::FileScope& file_scope() override { return scope_; }
  Result<void> register_plugin(shell::PluginPtr) override { return {}; }
  void emit(std::string_view, const shell::Json&) override {}
  void* native_window() override { return nullptr; }
  void on_page_gone(std::function<void()> listener) override { page_gone_listeners_.push_back(std::move(listener)); }
  // The window's page went, as the shell tells it.
  void page_gone() const {
    for (const auto& listener : page_gone_listeners_) listener();
  }

  // A call as the door hands it over, with its reply going to `probe`.
  shell::Invocation call(std::string command, shell::Payload payload, const ReplyProbe& probe) {
    shell::Invocation invocation;
    invocation.command = std::move(command);
    invocation.payload = std::move(payload);
    invocation.reply = probe.channel();
    invocation.app = this;
    return invocation;
  }

 private:
  shell::Folders folders_;
  shell::FileScope scope_;
  std::vector<std::function<void()>> page_gone_listeners_;
  runtime::Runtime runtime_{2};
};

}  // namespace tervalon::testing
