#include "platform/shell/scheme_answer.hpp"

#include <memory>

#include <libsoup/soup.h>

#include "platform/shell/gobject_ptr.hpp"

namespace tervalon::shell {
namespace {

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Internal Server Error";
  }
}

}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type, Bytes body,
                           const std::vector<std::pair<std::string, std::string>>& headers, const AnswerTurns* paced) {
  const gsize size = body.size();
  GObjectPtr<GInputStream> stream;
  if (paced != nullptr) {
    stream = adopt(paced_answer_stream(std::move(body), *paced));
  } else {
    // The body moves into the GBytes without a copy; its free function takes it back.
    auto owner = std::make_unique<Bytes>(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(
        owner->data(), owner->size(), [](gpointer data) { std::unique_ptr<Bytes>(static_cast<Bytes*>(data)); },
        owner.get());
    owner.release();
    stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
  }

  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason_phrase(status));
  SoupMessageHeaders* http_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    soup_message_headers_replace(http_headers, "Content-Type", content_type.c_str());
  }
  for (const auto& [name, value] : headers) soup_message_headers_replace(http_headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), http_headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace tervalon::shell
