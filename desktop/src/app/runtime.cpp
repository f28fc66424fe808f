// The worker pool behind spawn_task.
#include "app/runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <exception>
#include <thread>

#include "util/fatal.h"

namespace zephrune::app {

namespace {

asio::thread_pool& worker_pool() {
  // Leaked on purpose: workers may still be running when the process exits.
  static auto* pool = new asio::thread_pool(std::max(1u, std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace

void spawn_task(std::function<void()> task) {
  asio::post(worker_pool(), [task = std::move(task)] {
    // The pool starts its threads itself, so each sets up the stack-overflow report before its
    // first task; the threads live as long as the process.
    thread_local const bool prepared = (util::install_stack_overflow_handler(), true);
    (void)prepared;
    try {
      task();
    } catch (const std::exception& e) {
      util::report_fatal_error(std::string("task failed: ") + e.what());
    }
  });
}

}  // namespace zephrune::app
