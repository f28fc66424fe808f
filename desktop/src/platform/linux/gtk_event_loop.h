// The event loop, windows and webviews on GTK 3 and WebKitGTK.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "util/result.h"

namespace zephrune::platform::gtk {

/// Opens the display and asks once whether the webview library can be loaded.
Result<std::unique_ptr<EventLoop>> create_event_loop();

}  // namespace zephrune::platform::gtk
