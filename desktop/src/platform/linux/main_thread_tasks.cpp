// Tasks posted to GLib's main loop as idle sources that own them.
#include "platform/linux/main_thread_tasks.h"

#include <utility>

#include "platform/linux/glib_ptr.h"

namespace zephrune::platform::gtk {

namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

}  // namespace

void post_to_main_thread(Task task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_task, new_data(std::move(task)), &delete_data<Task>);
}

}  // namespace zephrune::platform::gtk
