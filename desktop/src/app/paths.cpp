// Per-user folders, by the XDG base-directory rules.
#include "app/paths.h"
#include "util/text.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace zephrune::app {

namespace {

// The XDG rules ignore a relative value.
std::optional<std::string> absolute_variable(const Environment& env, const char* name) {
  // Unset, empty and relative values (such as "relative/dir") all come back as nullopt, so callers
  // treat them alike.
  std::optional<std::string> value = env(name);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return value;
}

Result<std::string> home_folder(const Environment& env) {
  // Only the given Environment is consulted here. A fallback to the password database comes in
  // only through the env that app_local_data_dir passes.
  if (auto home = absolute_variable(env, "HOME")) return *home;
  return Error{"could not find the home folder: HOME is not an absolute path"};
}

// $<variable>, else the home folder joined with `fallback`.
Result<std::string> base_folder(const Environment& env, const char* variable, const char* fallback) {
  // For example, with XDG_CONFIG_HOME unset, HOME=/home/u and fallback ".config", this gives
  // "/home/u/.config". A failure to find the home folder is passed on.
  if (auto value = absolute_variable(env, variable)) return *value;
  Result<std::string> home = home_folder(env);
  if (!home) return home.error();
  return *home + "/" + fallback;
}

// The value of `key` in user-dirs.dirs: lines of KEY="$HOME/name" or KEY="/absolute", with
// backslash escapes inside the quotes.
std::optional<std::string> user_dirs_entry(const std::string& file, const std::string& home, std::string_view key) {
  // A missing or unreadable file leaves the stream failed, so the loop never runs and nullopt is
  // returned.
  std::ifstream in(file);
  std::optional<std::string> found;
  for (std::string line; std::getline(in, line);) {
    std::string_view rest = line;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with(key)) continue;
    rest.remove_prefix(key.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // Requiring =" right after the key and optional blanks rejects longer keys that share the
    // prefix, such as XDG_DESKTOP_DIRX=.
    if (!rest.starts_with("=\"")) continue;
    rest.remove_prefix(2);
    std::string value;
    bool closed = false;
    // A backslash takes the next character literally. A backslash in the last position has no next
    // character, so it is kept as is.
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '\\' && i + 1 < rest.size()) {
        value += rest[++i];
      } else if (rest[i] == '"') {
        closed = true;
        break;
      } else {
        value += rest[i];
      }
    }
    // A line whose quote never closes is ignored, not taken up to its end.
    if (!closed) continue;
    // "$HOME/Music" becomes home + "/Music", and "$HOME" alone becomes the home folder. "$HOMEX"
    // is skipped because its tail does not start with '/'.
    if (value.starts_with("$HOME")) {
      const std::string_view tail = std::string_view(value).substr(5);
      if (!tail.empty() && tail.front() != '/') continue;
      value = home + std::string(tail);
    } else if (value.empty() || value.front() != '/') {
      continue;
    }
    found = value;  // the last line for a key wins
  }
  return found;
}

struct UserDir {
  std::string_view kind;
  std::string_view key;
};
// Maps each user-folder kind accepted by user_folder to its key in user-dirs.dirs.
constexpr UserDir kUserDirs[] = {
    {"desktop", "XDG_DESKTOP_DIR"},    {"document", "XDG_DOCUMENTS_DIR"}, {"download", "XDG_DOWNLOAD_DIR"},
    {"audio", "XDG_MUSIC_DIR"},        {"picture", "XDG_PICTURES_DIR"},   {"public", "XDG_PUBLICSHARE_DIR"},
    {"template", "XDG_TEMPLATES_DIR"}, {"video", "XDG_VIDEOS_DIR"},
};

// The home folder is required even when the entry would be absolute. The file is looked up under
// the config folder, so XDG_CONFIG_HOME moves it.
Result<std::string> user_dir(const UserDir& dir, const Environment& env) {
  Result<std::string> home = home_folder(env);
  if (!home) return home.error();
  Result<std::string> config = base_folder(env, "XDG_CONFIG_HOME", ".config");
  if (!config) return config.error();
  if (auto entry = user_dirs_entry(*config + "/user-dirs.dirs", *home, dir.key)) return *entry;
  // The desktop is the one user folder with a default of its own.
  if (dir.kind == "desktop") return *home + "/Desktop";
  return Error{"could not find the " + std::string(dir.kind) + " folder: " + std::string(dir.key) + " is not set in " +
               *config + "/user-dirs.dirs"};
}

// An error is passed through unchanged, so the nested calls for appLog report the first failure.
Result<std::string> joined(Result<std::string> folder, const std::string& name) {
  if (!folder) return folder.error();
  return *folder + "/" + name;
}

// This user's home folder in the password database: the one a program started without HOME (by
// a service or a sandbox) still has.
std::optional<std::string> password_database_home() {
  // sysconf may answer -1 (no limit known). Then 16384 bytes are used.
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // On ERANGE the buffer doubles, from 16384 up to at most 1 MiB (16384 × 2⁶). After that the last
  // result stands.
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (std::size_t{1} << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  // An unknown user, a missing entry or a relative home folder all give nullopt.
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return std::string(found->pw_dir);
}

}  // namespace

std::optional<std::string> process_environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

Result<std::string> user_folder(std::string_view kind, const std::string& identifier, const Environment& env) {
  if (kind == "home") return home_folder(env);
  // "temp" never fails: it is an absolute TMPDIR, else /tmp.
  if (kind == "temp") return absolute_variable(env, "TMPDIR").value_or("/tmp");
  // "data" and "localData" name the same folder.
  if (kind == "data" || kind == "localData") return base_folder(env, "XDG_DATA_HOME", ".local/share");
  if (kind == "config") return base_folder(env, "XDG_CONFIG_HOME", ".config");
  if (kind == "cache") return base_folder(env, "XDG_CACHE_HOME", ".cache");
  if (kind == "state") return base_folder(env, "XDG_STATE_HOME", ".local/state");
  if (kind == "executable") return base_folder(env, "XDG_BIN_HOME", ".local/bin");
  if (kind == "font") return joined(base_folder(env, "XDG_DATA_HOME", ".local/share"), "fonts");
  // The runtime folder has no fallback under the home folder.
  if (kind == "runtime") {
    if (auto runtime = absolute_variable(env, "XDG_RUNTIME_DIR")) return *runtime;
    return Error{"could not find the runtime folder: XDG_RUNTIME_DIR is not an absolute path"};
  }
  if (kind == "appData" || kind == "appLocalData")
    return joined(base_folder(env, "XDG_DATA_HOME", ".local/share"), identifier);
  if (kind == "appConfig") return joined(base_folder(env, "XDG_CONFIG_HOME", ".config"), identifier);
  if (kind == "appCache") return joined(base_folder(env, "XDG_CACHE_HOME", ".cache"), identifier);
  // For example, /home/u/.local/state/<identifier>/logs.
  if (kind == "appLog") return joined(joined(base_folder(env, "XDG_STATE_HOME", ".local/state"), identifier), "logs");
  // The user folders are tried last. Anything still unmatched is an unknown kind.
  for (const UserDir& dir : kUserDirs) {
    if (kind == dir.kind) return user_dir(dir, env);
  }
  return Error{"unknown directory kind \"" + std::string(kind) + "\""};
}

Result<std::string> app_local_data_dir(const std::string& identifier) {
  // HOME unset or relative: the password database's home, so the profile is found again.
  const Environment env = [](const char* name) {
    std::optional<std::string> value = process_environment(name);
    if (std::string_view(name) != "HOME" || (value && value->starts_with('/'))) return value;
    return password_database_home();
  };
  Result<std::string> folder = user_folder("appLocalData", identifier, env);
  // The detailed text from user_folder is replaced by a general one.
  if (!folder) return Error{"could not find the user's data folder"};
  return folder;
}

Status create_private_directory(const std::string& path) {
  std::string partial;
  // For "/a/b" the parts are "/", "a" and "b", so "/", "/a" and "/a/b" are made in turn. Existing
  // ones give EEXIST and keep their own mode. The 0700 mode is further narrowed by the umask.
  for (const auto& part : std::filesystem::path(path)) {
    partial = (std::filesystem::path(partial) / part).string();
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      const int code = errno;
      return Error{util::os_error_text(code)};
    }
  }
  struct stat info {};
  // EEXIST is also returned when a file holds the name, so this check reports that case as
  // ENOTDIR. stat follows symbolic links, so a link to a directory passes.
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Error{util::os_error_text(ENOTDIR)};
  }
  return ok_status();
}

}  // namespace zephrune::app
