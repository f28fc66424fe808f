// Work handed to the main thread from any thread.
#pragma once

#include <functional>

namespace zephrune::platform::gtk {

/// Runs `task` on the main thread, from GLib's main loop. The one way work reaches the main
/// thread: the source owns the task, so it is freed even when the loop ends before it runs.
/// Any thread.
void post_to_main_thread(std::function<void()> task);

}  // namespace zephrune::platform::gtk
