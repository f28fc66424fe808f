// The path plug-in: POSIX path rules and the user's folders for the page.
//
// Commands (arguments as JSON object members; answers as JSON):
//
// | command           | arguments                            | answer                                   |
// |-------------------|--------------------------------------|------------------------------------------|
// | resolve_directory | directory: string, path?: string     | the folder (joined with `path`), string  |
// | resolve           | paths: [string]                      | absolute path against the working folder |
// | normalize         | path: string                         | string                                   |
// | join              | paths: [string]                      | string                                   |
// | dirname           | path: string                         | string                                   |
// | extname           | path: string                         | string: ".txt", or "" without one        |
// | basename          | path: string, ext?: string           | string                                   |
// | is_absolute       | path: string                         | boolean                                  |
//
// `directory` is one of the kinds of app::user_folder ("home", "download", "appData", ...); an
// unknown kind or a folder that cannot be named fails with its text. Only resolve looks past the
// text (at the working folder); nothing looks at the file system.
#include "plugins/path.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/page_scripts.h"
#include "app/paths.h"
#include "channel/command_host.h"
#include "util/text.h"

namespace zephrune::plugins {

namespace posix_path {

namespace {

// The parts of `path` with "." and ".." resolved; ".." that climbs above the start is kept only
// for a relative path.
std::string normalize_parts(std::string_view path, bool allow_above) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (allow_above) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// `path` without trailing separators, except a root that is only separators.
std::string_view trim_trailing(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string_view last_part(std::string_view path) {
  path = trim_trailing(path);
  if (path == "/") return {};
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  std::string out = normalize_parts(path, !absolute);
  if (out.empty() && !absolute) out = ".";
  if (!out.empty() && path.back() == '/') out += '/';
  return absolute ? "/" + out : out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view working_folder) {
  std::string resolved;
  bool absolute = false;
  for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
    if (it->empty()) continue;
    resolved = *it + "/" + resolved;
    absolute = is_absolute(*it);
  }
  if (!absolute) resolved = std::string(working_folder) + "/" + resolved;
  return "/" + normalize_parts(resolved, /*allow_above=*/false);
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  const std::string_view trimmed = trim_trailing(path);
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return ".";
  std::string_view parent = trimmed.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  return parent.empty() ? "/" : std::string(parent);
}

std::string basename(std::string_view path, std::string_view suffix) {
  const std::string_view name = last_part(path);
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
    return std::string(name.substr(0, name.size() - suffix.size()));
  }
  return std::string(name);
}

std::string extname(std::string_view path) {
  const std::string_view name = last_part(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return "";
  return std::string(name.substr(dot));
}

}  // namespace posix_path

namespace {

// This platform's path separator and path-list delimiter, for the page.
constexpr char kPathSeparator[] = "/";
constexpr char kPathDelimiter[] = ":";

Result<std::string> working_folder() {
  std::string buffer(4096, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    const int code = errno;
    if (code != ERANGE) return Error{util::os_error_text(code)};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

// Registers a command that reads the string argument `path` and answers `rule` of it.
using TextRule = std::function<channel::Json(const std::string&)>;

class PathPlugin final : public app::Plugin {
 public:
  PathPlugin() : Plugin("path") {
    add_command("resolve_directory", channel::CommandKind::sync,
                [](const channel::Invoke& invoke) -> Result<channel::Json> {
                  auto kind = invoke.string_arg("directory");
                  if (!kind) return kind.error();
                  auto path = invoke.optional_string_arg("path");
                  if (!path) return path.error();
                  Result<std::string> folder = app::user_folder(*kind, invoke.host->identifier());
                  if (!folder) return folder.error();
                  return *path ? posix_path::join({*folder, **path}) : *folder;
                });
    add_command("resolve", channel::CommandKind::sync, [](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto paths = invoke.string_list_arg("paths");
      if (!paths) return paths.error();
      Result<std::string> folder = working_folder();
      if (!folder) return folder.error();
      return posix_path::resolve(*paths, *folder);
    });
    add_command("join", channel::CommandKind::sync, [](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto paths = invoke.string_list_arg("paths");
      if (!paths) return paths.error();
      return posix_path::join(*paths);
    });
    add_text_rule("normalize", [](const std::string& path) { return posix_path::normalize(path); });
    add_text_rule("dirname", [](const std::string& path) { return posix_path::dirname(path); });
    add_text_rule("extname", [](const std::string& path) { return posix_path::extname(path); });
    add_text_rule("is_absolute", [](const std::string& path) { return posix_path::is_absolute(path); });
    add_command("basename", channel::CommandKind::sync, [](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto path = invoke.string_arg("path");
      if (!path) return path.error();
      auto suffix = invoke.optional_string_arg("ext");
      if (!suffix) return suffix.error();
      return posix_path::basename(*path, suffix->value_or(""));
    });
  }

  std::optional<std::string> page_script() const override {
    return app::scripts::wrap_plugin_script(app::scripts::render(
        app::scripts::kPath,
        {{"__ZEPHRUNE_PATH_SEP__", kPathSeparator}, {"__ZEPHRUNE_PATH_DELIMITER__", kPathDelimiter}}));
  }

 private:
  void add_text_rule(std::string name, TextRule rule) {
    add_command(std::move(name), channel::CommandKind::sync,
                [rule = std::move(rule)](const channel::Invoke& invoke) -> Result<channel::Json> {
                  auto path = invoke.string_arg("path");
                  if (!path) return path.error();
                  return rule(*path);
                });
  }
};

}  // namespace

std::unique_ptr<app::Plugin> make_path_plugin() { return std::make_unique<PathPlugin>(); }

}  // namespace zephrune::plugins
