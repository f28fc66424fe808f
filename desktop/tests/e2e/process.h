// Child processes, temporary folders and waiting, for tests that drive the program from outside.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zephrune::e2e {

using namespace std::chrono_literals;

/// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

/// How a child process ended.
struct ExitStatus {
  bool exited = false;  // true: exit code; false: killed by `signal`
  int code = -1;
  int signal = 0;
};

/// A child process with its standard output and error captured to files.
class Process {
 public:
  /// Starts `argv` with the current environment plus `env` ("NAME=value" entries; a bare "NAME"
  /// removes the variable). Its
  /// standard input is a pipe that stays open for the life of this object.
  Process(std::vector<std::string> argv, std::vector<std::string> env, const std::filesystem::path& log_dir);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  int pid() const { return m_pid; }
  /// Waits up to `timeout` for the end; nullopt when it is still running.
  std::optional<ExitStatus> wait(std::chrono::milliseconds timeout);
  std::string stdout_text() const;
  std::string stderr_text() const;
  void kill();

 private:
  int m_pid = -1;
  int m_stdin = -1;
  std::optional<ExitStatus> m_status;
  std::filesystem::path m_out;
  std::filesystem::path m_err;
};

/// The environment entry that preloads `library` into a child: "LD_PRELOAD=" and a copy of it in
/// `dir`. The loader splits that list at spaces and colons, so the library is preloaded from the
/// test's own folder, whatever the build folder is called.
std::string preload(const std::filesystem::path& library, const TempDir& dir);

/// The whole content of a file (empty when it cannot be read).
std::string read_file(const std::filesystem::path& path);

/// What a packager does: copies the program `from` to `to` (for its owner alone) with the code
/// of the installer-kind marker made `code`, in every copy of the text (debugging information
/// may hold one too). Answers how many copies it changed.
std::size_t copy_with_installer_kind(const std::filesystem::path& from, const std::filesystem::path& to,
                                     std::string_view code);

/// Waits until `predicate` holds, polling; answers whether it did.
template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds timeout = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return predicate();
}

/// The program under test and the fixture build with the small test page.
inline constexpr char kBinary[] = ZEPHRUNE_BINARY;
inline constexpr char kFixtureBinary[] = ZEPHRUNE_FIXTURE_BINARY;
#ifdef ZEPHRUNE_SETTINGS_PORTAL_BINARY
/// A stand-in settings portal for a private session bus.
inline constexpr char kSettingsPortalBinary[] = ZEPHRUNE_SETTINGS_PORTAL_BINARY;
#endif
#ifdef ZEPHRUNE_UPDATER_FIXTURE_BINARY
/// The program with the product's page and a test key for update packages.
inline constexpr char kUpdaterFixtureBinary[] = ZEPHRUNE_UPDATER_FIXTURE_BINARY;
#endif
inline constexpr char kSourceDir[] = ZEPHRUNE_SOURCE_DIR;
/// Where the tests leave their screenshots for a person to look at.
inline constexpr char kArtifactDir[] = ZEPHRUNE_ARTIFACT_DIR;

}  // namespace zephrune::e2e
