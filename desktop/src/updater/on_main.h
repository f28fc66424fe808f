// Running a task on the main thread from a worker and waiting for its result.
#pragma once

#include <future>
#include <memory>

#include "util/main_thread.h"

namespace zephrune::updater {

/// Runs `task` on the main thread and waits for its result (workers may wait on the main
/// thread; the main thread never waits on a worker). The promise travels with the posted task:
/// a loop that stops before running it destroys it unrun, which frees the worker with an empty
/// answer (a value-initialised result: no handle, no webview) instead of leaving it waiting for ever.
/// `loop` is anything that posts to the main thread: the event loop, or a command's host.
template <class Loop, class Task>
auto on_main(Loop& loop, Task task) -> decltype(task()) {
  using Value = decltype(task());
  if (util::is_main_thread()) return task();
  auto done = std::make_shared<std::promise<Value>>();
  std::future<Value> result = done->get_future();
  loop.post_to_main([done = std::move(done), &task] { done->set_value(task()); });
  try {
    return result.get();
  } catch (const std::future_error&) {
    return Value{};
  }
}

}  // namespace zephrune::updater
