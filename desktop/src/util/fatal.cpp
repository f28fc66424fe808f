// Fatal reports and the stack-overflow report.
#include "util/fatal.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "util/main_thread.h"

namespace zephrune::util {

namespace {

thread_local std::string t_thread_name;

// Bounds of the calling thread's guard area: a fault inside it is a stack overflow.
thread_local std::uintptr_t t_guard_low = 0;
thread_local std::uintptr_t t_guard_high = 0;

// The alternate signal stack this thread got from us, if any.
thread_local void* t_alternate_stack = nullptr;

// The report is written with write(2) so that nothing is left in a buffer when we abort.
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string capture_backtrace() {
  const char* wanted = std::getenv("ZEPHRUNE_BACKTRACE");
  if (wanted == nullptr || std::string_view(wanted) == "0") {
    return "note: run with `ZEPHRUNE_BACKTRACE=1` environment variable to display a backtrace\n";
  }
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  char** symbols = ::backtrace_symbols(frames, count);
  std::string out = "stack backtrace:\n";
  for (int i = 0; i < count; ++i) {
    out += "  ";
    out += symbols != nullptr ? symbols[i] : "?";
    out += "\n";
  }
  std::free(symbols);
  return out;
}

void on_segv(int signal_number, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (address >= t_guard_low && address < t_guard_high) {
    // Only async-signal-safe work here: the name is read from the thread's own storage.
    std::string_view name = t_thread_name;
    if (is_main_thread()) name = "main";
    if (name.empty()) name = "<unnamed>";
    char id[32];
    const int id_length = std::snprintf(id, sizeof id, "%ld", current_thread_id());
    write_all(2, "\nthread '");
    write_all(2, name);
    write_all(2, "' (");
    write_all(2, std::string_view(id, static_cast<std::size_t>(id_length)));
    write_all(2, ") has overflowed its stack\n");
  }
  // Leave the fault to the system: with the default action restored it ends the process.
  ::signal(signal_number, SIG_DFL);
}

}  // namespace

std::string format_fatal_report(std::string_view thread_name, long thread_id, std::string_view message,
                                const std::source_location& location, std::string_view backtrace) {
  std::string out = "\nthread '";
  out += thread_name;
  out += "' (" + std::to_string(thread_id) + ") panicked at ";
  out += location.file_name();
  out += ":" + std::to_string(location.line()) + ":" + std::to_string(location.column()) + ":\n";
  out += message;
  out += "\n";
  out += backtrace;
  return out;
}

void report_fatal_error(std::string_view message, std::source_location location) {
  write_all(2, format_fatal_report(current_thread_name(), current_thread_id(), message, location, capture_backtrace()));
  std::abort();
}

void set_current_thread_name(std::string name) {
  t_thread_name = std::move(name);
  // The kernel keeps at most 15 bytes; the full name stays in our own storage for reports.
  if (!is_main_thread()) pthread_setname_np(pthread_self(), t_thread_name.substr(0, 15).c_str());
}

std::string current_thread_name() {
  if (is_main_thread()) return "main";
  return t_thread_name.empty() ? "<unnamed>" : t_thread_name;
}

void remove_stack_overflow_handler() {
  if (t_alternate_stack == nullptr) return;
  stack_t disabled{};
  disabled.ss_flags = SS_DISABLE;
  sigaltstack(&disabled, nullptr);
  std::free(std::exchange(t_alternate_stack, nullptr));
}

void install_stack_overflow_handler() {
  // The handler runs on its own stack; 20 KiB is reserved for it, as on the main thread.
  constexpr std::size_t kHandlerStack = 20480;
  const std::size_t size = std::max<std::size_t>(kHandlerStack, SIGSTKSZ);
  stack_t current{};
  sigaltstack(nullptr, &current);
  // A thread that already has an alternate stack (a sanitizer's) keeps it.
  if (current.ss_flags & SS_DISABLE) {
    stack_t alternate{};
    t_alternate_stack = std::malloc(size);
    alternate.ss_sp = t_alternate_stack;
    alternate.ss_size = size;
    sigaltstack(&alternate, nullptr);
  }

  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* low = nullptr;
    std::size_t stack_size = 0;
    std::size_t guard = 0;
    pthread_attr_getstack(&attr, &low, &stack_size);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<std::uintptr_t>(low);
    t_guard_low = base - std::max(guard, page);
    t_guard_high = base + page;
  }

  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = &on_segv;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
  });
}

}  // namespace zephrune::util
