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

/// Quotes one argument so that split_windows_command_line reads it back unchanged. The argument
/// is put in quotes when it is empty or holds one of `quote_when`; a double quote always gets
/// 2n+1 backslashes before it, and a quoted argument's trailing backslashes are doubled.
std::string quote_windows_argument(std::string_view argument, std::string_view quote_when = " \t");

/// Joins arguments with single spaces, each quoted by quote_windows_argument.
std::string join_windows_command_line(std::span<const std::string> arguments);

}  // namespace zephrune::util
