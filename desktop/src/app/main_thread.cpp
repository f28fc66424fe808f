// Initialisers that run before main(): main thread identity, then the starting executable.
#include "app/main_thread.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/fatal.h"
#include "util/text.h"

namespace zephrune::app {

namespace {

long g_main_thread_id = 0;
Result<std::string>* g_starting_executable = nullptr;

Result<std::string> resolve_starting_executable() {
  char resolved[PATH_MAX];
  if (realpath("/proc/self/exe", resolved) == nullptr) {
    const int code = errno;
    return Error{util::os_error_text(code)};
  }
  return std::string(resolved);
}

// Runs in the order the two initialisers are declared: thread identity first.
[[gnu::constructor(101)]] void record_main_thread_id() { g_main_thread_id = current_thread_id(); }

[[gnu::constructor(102)]] void capture_starting_executable() {
  // Deliberately leaked: it must outlive every static destructor that might relaunch.
  g_starting_executable = new Result<std::string>(resolve_starting_executable());
}

}  // namespace

bool is_main_thread() { return current_thread_id() == g_main_thread_id; }

const Result<std::string>& starting_executable_path() { return *g_starting_executable; }

}  // namespace zephrune::app
