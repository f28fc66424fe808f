// Fatal reports: one short report on standard error, then an immediate abnormal end.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace zephrune::util {

/// Writes the fatal report (thread, source location, message) to standard error and aborts at
/// once: no exit handlers, no flushing, no destruction of windows.
[[noreturn]] void report_fatal_error(std::string_view message,
                                     std::source_location location = std::source_location::current());

/// The report's text, without writing it: "\nthread '<name>' (<tid>) panicked at file:line:col:\n<message>\n<note>".
std::string format_fatal_report(std::string_view thread_name, long thread_id, std::string_view message,
                                const std::source_location& location, std::string_view backtrace);

/// Names the calling thread for fatal reports (the main thread is always "main").
void set_current_thread_name(std::string name);

/// The calling thread's name for reports: "main", its given name, or "<unnamed>".
std::string current_thread_name();

/// Reports a stack overflow in any thread that has called this (the main thread and the
/// context creation thread do) before the system ends the process.
void install_stack_overflow_handler();

/// Gives back the alternate signal stack of a thread that is about to end.
void remove_stack_overflow_handler();

}  // namespace zephrune::util
