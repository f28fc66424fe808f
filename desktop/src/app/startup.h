// The start-up steps of the main routine that do not need a window.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "util/result.h"

namespace zephrune::app {

/// This run's invoke key: 16 bytes from the system's CSPRNG, Z85-encoded (20 characters).
std::string make_invoke_key();

/// The stack of the context creation thread: 8 MiB, reserved when the thread is created.
inline constexpr std::size_t kContextThreadStack = std::size_t{8} * 1024 * 1024;

/// Runs `body` on a new thread named `name` with a stack of `stack_size` bytes and waits for it,
/// running `meanwhile` (when given) on the calling thread before the wait. Failing to create or
/// join the thread is fatal.
void run_on_thread_and_wait(const char* name, std::size_t stack_size, const std::function<void()>& body,
                            const std::function<void()>& meanwhile = {});

/// The captured arguments: argv as given, program name first; without any, the executable's path.
std::vector<std::string> capture_arguments(int argc, char** argv, const std::string& executable_path);

/// Starts `executable` with `arguments` after the first (the program name), without waiting.
/// Answers whether it started; the new process inherits stdio, environment and working folder.
bool spawn_detached(const std::string& executable, const std::vector<std::string>& arguments);

/// Ends the process with `exit_code` after flushing standard output and error. Workers may
/// still be busy (an update check waiting on the network), so no static destructors run.
[[noreturn]] void end_process(int exit_code);

/// Starts the starting executable again with the captured arguments, then ends the process
/// with 0. Nothing is started when the executable's path could not be resolved.
[[noreturn]] void relaunch(const std::vector<std::string>& arguments);

}  // namespace zephrune::app
