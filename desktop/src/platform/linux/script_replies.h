// Replies to the messages that a page posts on its webview's message channel.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/platform.h"

namespace zephrune::platform::gtk {

/// Answers the message that came with `reply` (its value made in `context`): the page's post
/// settles with the JSON text it is given, or with no value when it is dropped unanswered.
/// Either happens on the main thread, whichever thread lets the reply go.
MessageReply reply_to_message(WebKitScriptMessageReply* reply, JSCContext* context);

}  // namespace zephrune::platform::gtk
