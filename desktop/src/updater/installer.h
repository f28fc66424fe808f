// Hands a verified update package to its installer: package kind, temp folder, installer file, arguments, start.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updater/install_mode.h"
#include "util/result.h"

namespace zephrune::updater {

/// Failure texts of the hand-off that the update module reads words from.
inline constexpr std::string_view kInvalidBinaryFormat = "invalid updater binary format";
inline constexpr std::string_view kBinaryNotFound = "binary for the current target not found in the archive";
inline constexpr std::string_view kTooManyTempFiles = "too many temporary files exist";
/// The AppImage swap's refusal when this process does not run from an AppImage.
inline constexpr std::string_view kNotAnAppImage =
    "this copy was not installed as an AppImage, so it cannot replace itself";
/// What the AppImage swap adds to the failure of a new release that it took back.
inline constexpr std::string_view kPreviousPutBack = "; the previous version was put back";

/// How long the AppImage swap waits for the new release to show that it runs.
inline constexpr std::chrono::milliseconds kNewReleaseWait{2000};

/// How many folder names create_updater_temp_dir tries before it gives up.
inline constexpr std::uint32_t kMaxTempDirAttempts = 65'536;

/// What a package is, told by its first bytes alone.
enum class PackageKind { zip_archive, setup_executable, windows_installer, appimage, debian_package, rpm_package };

/// The package kind, or "invalid updater binary format" when the first bytes match none.
Result<PackageKind> detect_package_kind(std::span<const std::uint8_t> package);

/// Whether this system can start a package of `kind`: here, on Linux, an AppImage alone. A
/// .deb or .rpm belongs to the system's package manager, and the Windows kinds cannot run.
bool starts_on_this_system(PackageKind kind);

/// What the hand-off needs of an update offer and of this run.
struct InstallRequest {
  /// First part of the folder and file names ("Zephrune").
  std::string product_name;
  /// The offered release's version in normal form; second part of the names.
  std::string version;
  InstallMode install_mode = InstallMode::passive;
  /// Passed to the installer unchanged and unquoted.
  std::vector<std::string> installer_args;
  /// This run's arguments, program name first; the ones after it reach the restarted program.
  std::vector<std::string> current_args;
  bool restart_after_install = true;
  /// Runs once the installer has started, just before the process ends.
  std::function<void()> before_exit;
};

/// The system facilities the hand-off uses, replaceable so that tests can watch them.
struct InstallerPlatform {
  /// Starts `file` with `parts` as its arguments (`parameters` is the same list joined) without
  /// waiting for it; answers whether it started, or the failure text.
  using StartFunction = std::function<Status(const std::string& file, const std::string& parameters,
                                             const std::vector<std::string>& parts)>;

  /// Which package kinds the hand-off takes; the others are refused before anything is written.
  std::function<bool(PackageKind)> can_start = starts_on_this_system;
  /// The user's temporary folder (made absolute by the hand-off when relative).
  std::function<Result<std::filesystem::path>()> temp_dir = default_temp_dir;
  /// The running AppImage's path, from $APPIMAGE, when it is set.
  std::function<std::optional<std::string>()> appimage_path = default_appimage_path;
  /// Where the AppImage runtime mounted the running AppImage, from $APPDIR, when it is set.
  std::function<std::optional<std::string>()> appimage_mount = default_appimage_mount;
  /// The file this process runs from, links resolved.
  std::function<Result<std::filesystem::path>()> running_executable = default_running_executable;
  /// The installer kind the packager wrote into this executable ("appimage", "deb", ...).
  std::function<std::optional<std::string>()> installer_kind = default_installer_kind;
  StartFunction start = start_with_posix_spawn;
  /// Starts the new release `file` with `parts` as its arguments and waits up to `wait` for it:
  /// fails when it cannot be started or ends within the wait with a failure (a non-zero status
  /// or a signal).
  std::function<Status(const std::string& file, const std::vector<std::string>& parts, std::chrono::milliseconds wait)>
      start_and_watch = start_and_watch_with_posix_spawn;
  /// Ends the process with exit code 0 once the installer runs; never returns in the program.
  std::function<void()> exit_process = end_process;
  /// The Windows folder, under which a Windows Installer package's command names msiexec.exe:
  /// $SYSTEMROOT, which only a test sets here.
  std::function<std::optional<std::string>()> windows_folder = default_windows_folder;

  /// Flushes standard output and error and ends the process with 0 at once: it runs on a
  /// worker while the event loop still runs, so no destructors or exit handlers may run.
  [[noreturn]] static void end_process();
  /// std::filesystem::temp_directory_path, with its failure as a system failure text.
  static Result<std::filesystem::path> default_temp_dir();
  /// getenv("SYSTEMROOT").
  static std::optional<std::string> default_windows_folder();
  /// getenv("APPIMAGE").
  static std::optional<std::string> default_appimage_path();
  /// getenv("APPDIR").
  static std::optional<std::string> default_appimage_mount();
  /// /proc/self/exe, resolved.
  static Result<std::filesystem::path> default_running_executable();
  /// The marker's kind, read afresh.
  static std::optional<std::string> default_installer_kind();
  /// posix_spawnp of `file` with `parts` after it; a spawn failure is "<message> (os error N)".
  static Status start_with_posix_spawn(const std::string& file, const std::string& parameters,
                                       const std::vector<std::string>& parts);
  /// posix_spawn of `file`, then waitpid until it ends or `wait` has passed. The failures:
  /// "<message> (os error N)", "the new version ended with exit status N within S seconds",
  /// "the new version was ended by signal N (name) within S seconds".
  static Status start_and_watch_with_posix_spawn(const std::string& file, const std::vector<std::string>& parts,
                                                 std::chrono::milliseconds wait);
};

/// Draws the six random characters of temp folder names, each uniform over A-Z, a-z and 0-9.
class TempNameGenerator {
 public:
  explicit TempNameGenerator(std::uint64_t seed) : m_engine(seed) {}

  std::string next_suffix();
  void reseed(std::uint64_t seed) { m_engine.seed(seed); }

  /// This thread's generator, seeded cheaply on first use.
  static TempNameGenerator& for_this_thread();

 private:
  std::mt19937_64 m_engine;
};

/// Knobs of create_updater_temp_dir that tests turn; the defaults are the program's.
struct TempDirOptions {
  std::uint32_t max_attempts = kMaxTempDirAttempts;
  /// nullptr: this thread's generator.
  TempNameGenerator* generator = nullptr;
  /// The re-seed taken before the fourth attempt, or nothing when the system source fails.
  std::function<std::optional<std::uint64_t>()> system_seed = read_system_seed;

  /// 8 bytes from getrandom.
  static std::optional<std::uint64_t> read_system_seed();
};

/// Creates a new folder "<product>-<version>-updater-XXXXXX" directly in `base`, trying other
/// names while they are taken. Nothing ever deletes it.
Result<std::filesystem::path> create_updater_temp_dir(const InstallRequest& request, const std::filesystem::path& base,
                                                      const TempDirOptions& options = {});

/// A written installer file that is deleted when dropped, unless released first.
class InstallerFileGuard {
 public:
  explicit InstallerFileGuard(std::filesystem::path path) : m_path(std::move(path)) {}
  InstallerFileGuard(InstallerFileGuard&& other) noexcept;
  InstallerFileGuard& operator=(InstallerFileGuard&& other) noexcept;
  InstallerFileGuard(const InstallerFileGuard&) = delete;
  InstallerFileGuard& operator=(const InstallerFileGuard&) = delete;
  ~InstallerFileGuard();

  const std::filesystem::path& path() const { return m_path; }
  /// Keeps the file: the started installer runs from it.
  void release() { m_armed = false; }

 private:
  std::filesystem::path m_path;
  bool m_armed = true;
};

/// In a new updater temp folder in `base`, writes `package` to "<product>-<version>-installer<extension>"
/// (create-new, one write); a write failure deletes the file again.
Result<InstallerFileGuard> write_installer_file(const InstallRequest& request, const std::filesystem::path& base,
                                                std::span<const std::uint8_t> package, std::string_view extension);

/// Quotes arguments for a setup executable's command line: empty ones and those with a tab, space
/// or "/" go in double quotes; double quotes are backslash-escaped in every argument.
std::vector<std::string> quote_installer_args(std::span<const std::string> arguments);

/// Escapes arguments for a Windows Installer property value (invalid UTF-8 becomes U+FFFD).
std::vector<std::string> quote_msi_property_args(std::span<const std::string> arguments);

/// The parts separated by single spaces, nothing added.
std::string join_args(std::span<const std::string> parts);

/// Hands the package over and ends the process. A Windows kind: the installer goes into a new
/// temp folder and is started with the update arguments. An AppImage: only when this process
/// runs from one (installer kind "appimage", the running executable inside $APPDIR, $APPIMAGE
/// an absolute path to a regular file; otherwise kNotAnAppImage before anything is written),
/// the running AppImage is replaced by the package and started again with this run's
/// arguments; the old one is kept until the new one has run for kNewReleaseWait (or ended
/// well), and put back when it cannot start or ends with a failure within that time. Only once
/// the new program runs does the before-exit hook run; a start that fails leaves the program as
/// it was (and removes the temp folder, as does a failed extraction). Returns only on failure
/// (or when `platform.exit_process` returns, as in tests).
Status install_update(const InstallRequest& request, std::span<const std::uint8_t> package,
                      const InstallerPlatform& platform);

}  // namespace zephrune::updater
