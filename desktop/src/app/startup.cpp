// Invoke key, the context creation thread, captured arguments and relaunch.
#include "app/startup.h"

#include <pthread.h>
#include <spawn.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/starting_executable.h"
#include "util/fatal.h"
#include "util/random.h"
#include "util/text.h"
#include "util/z85.h"

// Declared here for posix_spawn in spawn_detached, which hands the current environment to the new
// process unchanged.
extern char** environ;

namespace zephrune::app {

// Z85 works in 4-byte blocks of 5 characters each, so the 16 bytes come out as 20 characters.
std::string make_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  util::fill_random(bytes);
  return *util::z85_encode(bytes);
}

namespace {

// Passed to the new thread by address. It lives on the creating thread's stack, which stays valid
// because run_on_thread_and_wait joins before it returns.
struct ThreadStart {
  const char* name;
  const std::function<void()>* body;
};

// The report is installed on this thread before the body runs and removed once the body returns,
// so it covers exactly the body's run.
void* thread_main(void* arg) {
  const auto* start = static_cast<ThreadStart*>(arg);
  util::set_current_thread_name(start->name);
  util::install_stack_overflow_handler();
  (*start->body)();
  util::remove_stack_overflow_handler();
  return nullptr;
}

}  // namespace

void run_on_thread_and_wait(const char* name, std::size_t stack_size, const std::function<void()>& body,
                            const std::function<void()>& meanwhile) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The size is a reservation: pages are committed only as the stack grows.
  int error = pthread_attr_setstacksize(&attr, stack_size);
  ThreadStart start{name, &body};
  pthread_t thread{};
  // If setting the stack size fails, creation is skipped and that error code goes into the same
  // fatal report below.
  if (error == 0) error = pthread_create(&thread, &attr, &thread_main, &start);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    util::report_fatal_error("unable to create thread with 8MiB stack: Os { code: " + std::to_string(error) +
                             ", message: \"" + strerror(error) + "\" }");
  }
  // Runs on the calling thread at the same time as the body; the join waits only after it returns.
  if (meanwhile) meanwhile();
  if (const int join_error = pthread_join(thread, nullptr); join_error != 0) {
    util::report_fatal_error("failed to join on thread: " + util::os_error_text(join_error));
  }
}

std::vector<std::string> capture_arguments(int argc, char** argv, const std::string& executable_path) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
  // With argc 0 the list would be empty, so the executable's path stands in as the program name
  // and index 0 always exists.
  if (arguments.empty()) arguments.push_back(executable_path);
  return arguments;
}

bool spawn_detached(const std::string& executable, const std::vector<std::string>& arguments) {
  // The new process gets the executable as its program name and our arguments after ours.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(executable.c_str()));
  // Starting at 1 drops our own program name. For example, arguments {"zr", "--x"} with executable
  // "/opt/z" give argv {"/opt/z", "--x", null}.
  for (std::size_t i = 1; i < arguments.size(); ++i) argv.push_back(const_cast<char*>(arguments[i].c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

void end_process(int exit_code) {
  // _exit skips stdio's own flushing along with atexit handlers and static destructors, so
  // buffered output is flushed by hand first.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(exit_code);
}

void relaunch(const std::vector<std::string>& arguments) {
  const Result<std::string>& executable = starting_executable_path();
  // The exit code is 0 whether or not the path resolved or the new process started.
  if (executable) spawn_detached(*executable, arguments);  // a failure to start is ignored
  end_process(0);
}

}  // namespace zephrune::app
