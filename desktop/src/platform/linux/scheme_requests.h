// Requests on the custom schemes of a webview's web context, answered by the host's handlers.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/platform.h"

namespace zephrune::platform::gtk {

/// Answers requests for `scheme` in `context` with `handler`, naming `webview_label` in each
/// request; the scheme is secure and CORS-enabled. The context keeps the handler and frees it
/// when it goes. Main thread only.
void register_scheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler,
                     const std::string& webview_label);

}  // namespace zephrune::platform::gtk
