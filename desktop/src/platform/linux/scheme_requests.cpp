// Scheme requests read off WebKit, and their answers handed back once, on the main thread.
#include "platform/linux/scheme_requests.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/linux/glib_ptr.h"
#include "platform/linux/main_thread_tasks.h"
#include "platform/linux/webkit_loader.h"
#include "util/main_thread.h"
#include "util/text.h"

namespace zephrune::platform::gtk {

namespace {

// One pending request. Answered exactly once; an unanswered request fails when dropped.
class PendingRequest {
 public:
  explicit PendingRequest(WebKitURISchemeRequest* request) : m_request(retain(request)) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;
  ~PendingRequest() {
    if (m_answered.exchange(true)) return;
    post_to_main_thread([request = std::move(m_request)] {
      const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "request was not answered"));
      webkit().webkit_uri_scheme_request_finish_error(request.get(), error.get());
    });
  }

  void answer(util::SchemeResponse response) {
    if (m_answered.exchange(true)) return;
    // An answer made on the main thread (a synchronous command) goes to the webview at once.
    if (util::is_main_thread()) {
      finish(m_request.get(), response);
      return;
    }
    // The reference moves into the posted task, so the last unref of the request happens on the
    // main thread however late this object goes on a worker.
    post_to_main_thread(
        [request = std::move(m_request), response = std::move(response)] { finish(request.get(), response); });
  }

 private:
  static void finish(WebKitURISchemeRequest* request, const util::SchemeResponse& response) {
    const WebKitApi& api = webkit();
    const auto bytes = adopt(g_bytes_new(response.body.data(), response.body.size()));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto answer = adopt(api.webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    api.webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = api.soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
      api.soup_message_headers_append(headers, name.c_str(), value.c_str());
      if (util::equals_ignore_ascii_case(name, "Content-Type")) {
        api.webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
      }
    }
    api.webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes ownership
    api.webkit_uri_scheme_request_finish_with_response(request, answer.get());
  }

  GRefPtr<WebKitURISchemeRequest> m_request;
  std::atomic<bool> m_answered{false};
};

util::SchemeRequest read_request(WebKitURISchemeRequest* request) {
  const WebKitApi& api = webkit();
  util::SchemeRequest out;
  out.url = api.webkit_uri_scheme_request_get_uri(request);
  if (const char* method = api.webkit_uri_scheme_request_get_http_method(request)) out.method = method;
  if (SoupMessageHeaders* headers = api.webkit_uri_scheme_request_get_http_headers(request)) {
    api.soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          static_cast<util::SchemeRequest*>(data)->headers.emplace_back(name, value);
        },
        &out);
  }
  if (auto body = adopt(api.webkit_uri_scheme_request_get_http_body(request))) {
    // Bodies are small command payloads; reading them here keeps the handler simple. One byte
    // past the limit is enough to refuse a larger one, so the rest is never read.
    std::uint8_t buffer[16384];
    while (out.body.size() <= util::kMaxRequestBodyBytes) {
      const std::size_t wanted = std::min(sizeof buffer, util::kMaxRequestBodyBytes + 1 - out.body.size());
      const gssize n = g_input_stream_read(body.get(), buffer, wanted, nullptr, nullptr);
      if (n <= 0) break;
      out.body.insert(out.body.end(), buffer, buffer + n);
    }
  }
  return out;
}

// Each window has a web context of its own, so a scheme binding knows its webview.
struct SchemeBinding {
  SchemeHandler handler;
  std::string webview_label;
};

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* binding = static_cast<SchemeBinding*>(data);
  auto pending = std::make_shared<PendingRequest>(request);
  util::SchemeRequest read = read_request(request);
  read.webview_label = binding->webview_label;
  binding->handler(std::move(read), [pending](util::SchemeResponse response) { pending->answer(std::move(response)); });
}

}  // namespace

void register_scheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler,
                     const std::string& webview_label) {
  util::assert_main_thread();
  const WebKitApi& api = webkit();
  // Secure and CORS-enabled: the page keeps local storage and may call the service and the host.
  WebKitSecurityManager* security = api.webkit_web_context_get_security_manager(context);
  api.webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  api.webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  api.webkit_web_context_register_uri_scheme(context, scheme.c_str(), &on_scheme_request,
                                             new_data(SchemeBinding{std::move(handler), webview_label}),
                                             &delete_data<SchemeBinding>);
}

}  // namespace zephrune::platform::gtk
