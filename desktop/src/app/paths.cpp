// Per-user folders, by the XDG base-directory rules.
#include "app/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zephrune::app {

Result<std::string> app_local_data_dir(const std::string& identifier) {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // The XDG rules ignore a relative value.
  if (data_home != nullptr && data_home[0] == '/') return std::string(data_home) + "/" + identifier;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return Error{"could not find the user's data folder"};
  return std::string(home) + "/.local/share/" + identifier;
}

Status create_private_directory(const std::string& path) {
  std::string partial;
  for (const auto& part : std::filesystem::path(path)) {
    partial = (std::filesystem::path(partial) / part).string();
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      const int code = errno;
      return Error{std::string(strerror(code)) + " (os error " + std::to_string(code) + ")"};
    }
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Error{"Not a directory (os error 20)"};
  }
  return ok_status();
}

}  // namespace zephrune::app
