// The executable that started this process, resolved before main() runs.
#pragma once

#include <string>

#include "util/result.h"

namespace zephrune::app {

/// The canonical path of the running executable, or the failure met while resolving it.
const Result<std::string>& starting_executable_path();

}  // namespace zephrune::app
