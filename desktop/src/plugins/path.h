// The path plug-in: POSIX path rules on texts, and the user's and the application's folders.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/plugin.h"

namespace zephrune::plugins {

/// This platform's path rules, on texts only (nothing here looks at the file system).
namespace posix_path {

/// "." and ".." resolved, repeated separators folded; a trailing separator is kept; "" is ".".
std::string normalize(std::string_view path);
/// The parts joined with "/", then normalised; no parts (or only empty ones) give ".".
std::string join(const std::vector<std::string>& parts);
/// The parts taken from the right until one is absolute, made absolute against `working_folder`,
/// normalised, without a trailing separator.
std::string resolve(const std::vector<std::string>& parts, std::string_view working_folder);
/// Everything before the last part: "." for a bare name, "/" for the root.
std::string dirname(std::string_view path);
/// The last part, without `suffix` when the part ends with it and is longer than it.
std::string basename(std::string_view path, std::string_view suffix = {});
/// The last part's extension from its last "." ("" when there is none, or when the only "."
/// starts the name).
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);

}  // namespace posix_path

/// The path plug-in (`path`): the separator and delimiter page data, and its commands.
std::unique_ptr<app::Plugin> make_path_plugin();

}  // namespace zephrune::plugins
