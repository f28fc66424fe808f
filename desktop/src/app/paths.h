// Per-user folders: the XDG base and user folders, and the application's own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zephrune::app {

/// The per-user data folder ($XDG_DATA_HOME, else ~/.local/share) joined with `identifier`. The
/// home folder is $HOME, or the password database's when HOME is unset or relative; a failure
/// when none of them names a folder.
Result<std::string> app_local_data_dir(const std::string& identifier);

/// Looks an environment variable up; nullopt when it is unset.
using Environment = std::function<std::optional<std::string>(const char* name)>;

/// The process's own environment.
std::optional<std::string> process_environment(const char* name);

/// The folder of `kind` for this user, by the XDG rules (a relative value counts as unset):
/// "home", "temp", "data", "localData", "config", "cache", "state", "runtime", "executable",
/// "font"; the user folders of user-dirs.dirs, "desktop", "document", "download", "audio",
/// "picture", "public", "template", "video"; and the application's own, named after
/// `identifier`: "appData", "appLocalData", "appConfig", "appCache", "appLog". Fails with a text
/// naming the kind when it is unknown or the folder cannot be named.
Result<std::string> user_folder(std::string_view kind, const std::string& identifier,
                                const Environment& env = &process_environment);

/// Creates `path` and its missing parents, each readable by the user alone.
Status create_private_directory(const std::string& path);

}  // namespace zephrune::app
