// The event loop, windows and webviews on GTK 3 and WebKitGTK.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "util/result.h"

namespace zephrune::platform::gtk {

/// Starts loading the webview library on a thread of its own, so that it (about 60 ms of mapping
/// and relocation) loads while the application is built. Without a thread it loads later, on the
/// main thread, when the first window is made.
void start_loading_webkit();

/// Starts GTK, once: reads its settings and loads its modules (which waits for the webview
/// library's load if that has begun). Where GTK looks for GL when it opens the display, it opens
/// the display now too: that look loads Mesa, which would otherwise wait for all of the webview
/// library's load. Elsewhere the display opens later, with open_display(). Main thread only.
void start_gtk();

/// Starts GTK, if start_gtk() has not, and opens the display, once; main thread only. The program
/// calls it early, while the context is built or the webview library loads; create_event_loop()
/// answers its outcome.
bool open_display();

/// Opens the display and asks once whether the webview library can be loaded.
Result<std::unique_ptr<EventLoop>> create_event_loop();

}  // namespace zephrune::platform::gtk
