// The identity of the main thread, recorded before main() runs, and of the calling thread.
#pragma once

namespace zephrune::util {

/// True on the thread that ran the program's initialisers.
bool is_main_thread();

/// The kernel's id of the calling thread.
long current_thread_id();

}  // namespace zephrune::util
