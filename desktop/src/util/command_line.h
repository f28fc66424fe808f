// Command lines by the Microsoft C run-time's rules, kept as portable logic.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zephrune::util {

/// Splits a Windows command line into arguments, program name first. The program name runs to
/// the first space or tab outside double quotes, quotes dropped, backslashes literal; the other
/// arguments follow the C run-time's quote and backslash rules. An empty line gives one
/// argument: `executable_path`.
std::vector<std::string> split_windows_command_line(std::string_view line, std::string_view executable_path);

/// Quotes one argument so that split_windows_command_line reads it back unchanged.
std::string quote_windows_argument(std::string_view argument);

/// Joins arguments with single spaces, each quoted by quote_windows_argument.
std::string join_windows_command_line(std::span<const std::string> arguments);

}  // namespace zephrune::util
