// The asynchronous run-time: a worker pool started on first use.
#pragma once

#include <functional>

namespace zephrune::app {

/// Runs `task` on a worker thread (one per logical processor). Exceptions are caught and
/// reported as fatal: no exception may cross a task boundary.
void spawn_task(std::function<void()> task);

}  // namespace zephrune::app
