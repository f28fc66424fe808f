// The identity of the main thread, recorded before main() runs, and of the calling thread.
#pragma once

#include <source_location>

namespace zephrune::util {

/// True on the thread that ran the program's initialisers.
bool is_main_thread();

/// The kernel's id of the calling thread.
long current_thread_id();

/// Stands at the top of every function that only the main thread may call. Where the thread
/// checks are built in (debug builds and builds with the tests), a call from another thread
/// ends the process with the fatal report, which names the function; elsewhere it does nothing.
void assert_main_thread(std::source_location where = std::source_location::current());

}  // namespace zephrune::util
