#include "platform/shell/network_guard.hpp"

#include "platform/shell/gobject_ptr.hpp"

namespace tervalon::shell {
namespace {

using Ready = std::function<void(Result<ContentFilterPtr>)>;

void compiled(GObject* store, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Ready> ready(static_cast<Ready*>(data));
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (filter) {
    (*ready)(ContentFilterPtr(filter));
    return;
  }
  std::string reason = std::string("the content filter did not compile: ") + (error ? error->message : "unknown error");
  g_clear_error(&error);
  (*ready)(fail(std::move(reason)));
}

}  // namespace

void compile_network_guard(const std::filesystem::path& store_dir, const std::string& rules,
                           std::function<void(Result<ContentFilterPtr>)> ready) {
  auto store = adopt(webkit_user_content_filter_store_new(store_dir.c_str()));
  GBytes* source = g_bytes_new(rules.data(), rules.size());
  // The operation holds its own reference to the store until it answers.
  webkit_user_content_filter_store_save(store.get(), "network-guard", source, nullptr, compiled,
                                        new Ready(std::move(ready)));
  g_bytes_unref(source);
}

}  // namespace tervalon::shell
