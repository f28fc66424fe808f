// The identity of the main thread and the executable that started this process, both recorded
// before main() runs.
#pragma once

#include <string>

#include "util/result.h"

namespace zephrune::app {

/// True on the thread that ran the program's initialisers.
bool is_main_thread();

/// The canonical path of the running executable, or the failure met while resolving it.
const Result<std::string>& starting_executable_path();

}  // namespace zephrune::app
