// The webview's reply to one message, held until it is sent or dropped.
#include "platform/linux/script_replies.h"

#include <memory>
#include <string>
#include <utility>

#include "platform/linux/glib_ptr.h"
#include "platform/linux/main_thread_tasks.h"
#include "platform/linux/webkit_loader.h"
#include "util/main_thread.h"

namespace zephrune::platform::gtk {

namespace {

// The page's post settles when the reply is answered, or with no value when the last reference
// goes unanswered; either happens on the main thread.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : m_reply(retain(reply)), m_context(retain(context)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() { release(); }

  void send(const std::string& json) {
    util::assert_main_thread();
    if (!m_reply) return;
    const WebKitApi& api = webkit();
    // Sent as text for the page to parse: quicker than building the object here, which the
    // webview would then copy across to the page.
    const auto value = adopt(api.jsc_value_new_string(m_context.get(), json.c_str()));
    api.webkit_script_message_reply_return_value(m_reply.get(), value.get());
    release();
  }

 private:
  // The reply goes on the main thread, and the value's context stays alive until it has gone.
  void release() {
    if (!m_reply) return;
    if (util::is_main_thread()) {
      m_reply.reset();
      m_context.reset();
      return;
    }
    post_to_main_thread([reply = std::move(m_reply), context = std::move(m_context)]() mutable { reply.reset(); });
  }

  GRefPtr<WebKitScriptMessageReply> m_reply;
  GRefPtr<JSCContext> m_context;
};

}  // namespace

MessageReply reply_to_message(WebKitScriptMessageReply* reply, JSCContext* context) {
  auto pending = std::make_shared<PendingReply>(reply, context);
  return [pending](const std::string& json) { pending->send(json); };
}

}  // namespace zephrune::platform::gtk
