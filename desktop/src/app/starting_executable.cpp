// The starting executable, resolved by an initialiser that runs before main().
#include "app/starting_executable.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "util/text.h"

namespace zephrune::app {

namespace {

Result<std::string>* g_starting_executable = nullptr;

Result<std::string> resolve_starting_executable() {
  char resolved[PATH_MAX];
  if (realpath("/proc/self/exe", resolved) == nullptr) {
    const int code = errno;
    return Error{util::os_error_text(code)};
  }
  return std::string(resolved);
}

// After the main thread's identity is recorded (101).
[[gnu::constructor(102)]] void capture_starting_executable() {
  // Deliberately leaked: it must outlive every static destructor that might relaunch.
  g_starting_executable = new Result<std::string>(resolve_starting_executable());
}

}  // namespace

const Result<std::string>& starting_executable_path() { return *g_starting_executable; }

}  // namespace zephrune::app
