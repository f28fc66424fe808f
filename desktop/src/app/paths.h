// Per-user folders of the application.
#pragma once

#include <string>

#include "util/result.h"

namespace zephrune::app {

/// The per-user data folder ($XDG_DATA_HOME, else ~/.local/share) joined with `identifier`;
/// a failure when neither names a folder.
Result<std::string> app_local_data_dir(const std::string& identifier);

/// Creates `path` and its missing parents, each readable by the user alone.
Status create_private_directory(const std::string& path);

}  // namespace zephrune::app
