// Records the main thread's identity before main() runs, and checks callers against it.
#include "util/main_thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "util/fatal.h"

namespace zephrune::util {

namespace {

long g_main_thread_id = 0;

// Before every other initialiser of the program (the starting executable's is 102).
[[gnu::constructor(101)]] void record_main_thread_id() { g_main_thread_id = current_thread_id(); }

}  // namespace

long current_thread_id() { return static_cast<long>(::syscall(SYS_gettid)); }

bool is_main_thread() { return current_thread_id() == g_main_thread_id; }

void assert_main_thread([[maybe_unused]] std::source_location where) {
#ifdef ZEPHRUNE_THREAD_CHECKS
  if (!is_main_thread()) report_fatal_error(std::string(where.function_name()) + " called off the main thread", where);
#endif
}

}  // namespace zephrune::util
