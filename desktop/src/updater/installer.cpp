// The installer hand-off: writes or extracts the installer into a fresh temp folder and starts it.
#include "updater/installer.h"

#include "app/installer_kind.h"
#include "app/startup.h"
#include "util/command_line.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "updater/libraries.h"
#include "util/text.h"

extern char** environ;

namespace zephrune::updater {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::uint32_t kReseedBeforeAttempt = 3;  // zero-based: the fourth attempt

// A path in a failure text goes between double quotes with each backslash written twice. That is
// the Windows hand-off's rule, where every path is full of backslashes; it is kept here so that
// the failure texts have one form on every system, and on Linux it only touches a name that holds
// a backslash.
std::string quoted_path(const fs::path& path) {
  std::string out = "\"";
  for (const char c : path.string()) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string with_path(std::string text, const fs::path& path) {
  return std::move(text) + " at path " + quoted_path(path);
}

// The product name and version come from the configuration and the update feed; a separator in
// them would place the folder somewhere else than directly in the temp folder.
bool is_plain_name_part(std::string_view part) {
  return part.find('/') == std::string_view::npos && part.find('\0') == std::string_view::npos;
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Error{util::os_error_text(errno)};
    if (count == 0) return Error{util::os_error_text(EIO)};
    written += static_cast<std::size_t>(count);
  }
  return ok_status();
}

// The reader's failures in the three forms the update module recognises.
std::string zip_failure_text(const ZipApi& zip, zip_error_t* error) {
  const std::string detail = zip.error_strerror(error);
  switch (zip.error_code_zip(error)) {
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_OPNOTSUPP:
      return "unsupported Zip archive: " + detail;
    case ZIP_ER_RENAME:
    case ZIP_ER_CLOSE:
    case ZIP_ER_SEEK:
    case ZIP_ER_READ:
    case ZIP_ER_WRITE:
    case ZIP_ER_OPEN:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_MEMORY:
    case ZIP_ER_REMOVE:
    case ZIP_ER_TELL:
      return "i/o error: " + detail;
    default:
      return "invalid Zip archive: " + detail;
  }
}

std::string io_failure_text(int code) { return "i/o error: " + util::os_error_text(code); }

// The entry's path below the extraction folder, or nothing when it is absolute or its ".." parts
// climb above the folder.
std::optional<fs::path> enclosed_path(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  fs::path out;
  for (const auto part : parts) out /= fs::path(std::string(part));
  return out;
}

struct ZipCloser {
  const ZipApi* zip;
  void operator()(zip_t* archive) const { zip->discard(archive); }
};
struct ZipFileCloser {
  const ZipApi* zip;
  void operator()(zip_file_t* file) const { zip->fclose(file); }
};

Status extract_entry(const ZipApi& zip, zip_t* archive, zip_uint64_t index, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return Error{io_failure_text(ec.value())};

  // Keep the archive's execute bit so that an extracted installer can be started here.
  mode_t mode = 0600;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip.file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX &&
      ((attributes >> 16) & 0111) != 0) {
    mode = 0700;
  }

  std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip.fopen_index(archive, index, 0), ZipFileCloser{&zip});
  if (!entry) return Error{zip_failure_text(zip, zip.get_error(archive))};
  // O_NOFOLLOW: entries are only ever written as plain files, never through a link.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return Error{io_failure_text(errno)};
  std::array<std::uint8_t, std::size_t{64} * 1024> buffer{};
  Status status = ok_status();
  while (status) {
    const zip_int64_t count = zip.fread(entry.get(), buffer.data(), buffer.size());
    if (count < 0) {
      status = Error{zip_failure_text(zip, zip.file_get_error(entry.get()))};
      break;
    }
    if (count == 0) break;
    if (auto written = write_all(fd, std::span(buffer.data(), static_cast<std::size_t>(count))); !written) {
      status = Error{"i/o error: " + written.message()};
    }
  }
  if (::close(fd) != 0 && status) status = Error{io_failure_text(errno)};
  return status;
}

Status extract_archive(std::span<const std::uint8_t> package, const fs::path& folder) {
  const Result<const ZipApi*>& library = load_zip();
  if (!library) return library.error();
  const ZipApi& zip = **library;
  zip_error_t error;
  zip.error_init(&error);
  zip_source_t* source = zip.source_buffer_create(package.data(), package.size(), 0, &error);
  if (source == nullptr) {
    std::string text = zip_failure_text(zip, &error);
    zip.error_fini(&error);
    return Error{std::move(text)};
  }
  std::unique_ptr<zip_t, ZipCloser> archive(zip.open_from_source(source, ZIP_RDONLY, &error), ZipCloser{&zip});
  if (!archive) {
    zip.source_free(source);
    std::string text = zip_failure_text(zip, &error);
    zip.error_fini(&error);
    return Error{std::move(text)};
  }
  zip.error_fini(&error);

  const zip_int64_t count = zip.get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip.get_name(archive.get(), index, 0);
    if (name == nullptr) return Error{zip_failure_text(zip, zip.get_error(archive.get()))};
    const auto relative = enclosed_path(name);
    if (!relative) return Error{"invalid Zip archive: Invalid file path"};
    const std::string_view view(name);
    if (view.back() == '/') {
      std::error_code ec;
      fs::create_directories(folder / *relative, ec);
      if (ec) return Error{io_failure_text(ec.value())};
      continue;
    }
    if (relative->empty()) return Error{"invalid Zip archive: Invalid file path"};
    if (auto status = extract_entry(zip, archive.get(), index, folder / *relative); !status) return status;
  }
  return ok_status();
}

// The text after the last dot, none when there is no dot or the only dot leads the name.
std::string_view extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

struct FoundInstaller {
  PackageKind kind;
  fs::path path;
};

Result<std::optional<FoundInstaller>> find_extracted_installer(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return Error{util::os_error_text(ec.value())};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return Error{util::os_error_text(ec.value())};
    const std::string name = it->path().filename().string();
    const std::string_view extension = extension_of(name);
    if (extension == "exe") return std::optional(FoundInstaller{PackageKind::setup_executable, it->path()});
    if (extension == "msi") return std::optional(FoundInstaller{PackageKind::windows_installer, it->path()});
  }
  if (ec) return Error{util::os_error_text(ec.value())};
  return std::optional<FoundInstaller>();
}

std::vector<std::string> setup_executable_parameters(const InstallRequest& request) {
  std::vector<std::string> parts;
  switch (request.install_mode) {
    case InstallMode::passive:
      parts.emplace_back("/P");
      break;
    case InstallMode::quiet:
      parts.emplace_back("/S");
      break;
    case InstallMode::basic_ui:
      break;
  }
  parts.emplace_back("/UPDATE");
  if (request.restart_after_install) {
    if (request.install_mode != InstallMode::basic_ui) parts.emplace_back("/R");
    parts.emplace_back("/ARGS");
    if (request.current_args.size() > 1) {
      for (auto& quoted : quote_installer_args(std::span(request.current_args).subspan(1))) {
        parts.push_back(std::move(quoted));
      }
    }
  }
  parts.insert(parts.end(), request.installer_args.begin(), request.installer_args.end());
  return parts;
}

std::vector<std::string> windows_installer_parameters(const InstallRequest& request, const fs::path& installer) {
  std::vector<std::string> parts{"/i", "\"" + installer.string() + "\""};
  switch (request.install_mode) {
    case InstallMode::basic_ui:
      parts.emplace_back("/qb+");
      break;
    case InstallMode::quiet:
      parts.emplace_back("/quiet");
      break;
    case InstallMode::passive:
      parts.emplace_back("/passive");
      break;
  }
  parts.emplace_back("/promptrestart");
  parts.insert(parts.end(), request.installer_args.begin(), request.installer_args.end());
  if (request.restart_after_install) {
    parts.emplace_back("AUTOLAUNCHAPP=True");
    std::vector<std::string> escaped;
    if (request.current_args.size() > 1) escaped = quote_msi_property_args(std::span(request.current_args).subspan(1));
    parts.push_back("LAUNCHAPPARGS=\"" + join_args(escaped) + "\"");
  }
  return parts;
}

// Whether `path` lies inside `folder` (both absolute and resolved).
bool lies_inside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// The AppImage this process runs from, resolved. $APPIMAGE and $APPDIR prove nothing alone:
// every program started from an AppImage inherits them, so a copy that was not installed as an
// AppImage would take another program's file for its own. Only a build marked as an AppImage
// whose executable lies inside the runtime's mount at $APPDIR runs from the file that
// $APPIMAGE names.
Result<fs::path> running_appimage(const InstallerPlatform& platform) {
  const Error not_an_appimage{std::string(kNotAnAppImage)};
  if (!platform.installer_kind || platform.installer_kind() != "appimage") return not_an_appimage;
  const std::optional<std::string> mount = platform.appimage_mount ? platform.appimage_mount() : std::nullopt;
  if (!mount || mount->empty() || !fs::path(*mount).is_absolute()) return not_an_appimage;
  std::error_code ec;
  const fs::path mount_path = fs::canonical(*mount, ec);
  if (ec) return not_an_appimage;
  const Result<fs::path> executable =
      platform.running_executable ? platform.running_executable() : Result<fs::path>(not_an_appimage);
  if (!executable || !lies_inside(*executable, mount_path)) return not_an_appimage;
  const std::optional<std::string> given = platform.appimage_path ? platform.appimage_path() : std::nullopt;
  if (!given || given->empty() || !fs::path(*given).is_absolute()) return not_an_appimage;
  const fs::path real = fs::canonical(*given, ec);
  struct stat file {};
  if (ec || ::stat(real.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return not_an_appimage;
  return real;
}

// The running AppImage, when this user may replace it: a file in a folder they may write.
Result<fs::path> replaceable_appimage(const InstallerPlatform& platform) {
  auto real = running_appimage(platform);
  if (!real) return real.error();
  struct stat file {};
  if (::stat(real->c_str(), &file) != 0) return Error{with_path(util::os_error_text(errno), *real)};
  const fs::path folder = real->parent_path();
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return Error{with_path(util::os_error_text(errno), *real)};
  // In a sticky folder (such as /tmp) only the file's or the folder's owner may replace the file.
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) return Error{with_path(util::os_error_text(errno), folder)};
  const uid_t user = ::geteuid();
  if ((dir.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user && dir.st_uid != user) {
    return Error{with_path(util::os_error_text(EACCES), *real)};
  }
  return real;
}

// Writes `package` to a new private file in `folder`, flushed to the disk and given `mode`.
Result<InstallerFileGuard> write_beside(const fs::path& folder, const std::string& prefix,
                                        std::span<const std::uint8_t> package, mode_t mode) {
  TempNameGenerator& names = TempNameGenerator::for_this_thread();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path file = folder / (prefix + names.next_suffix());
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return Error{with_path(util::os_error_text(errno), file)};
    InstallerFileGuard guard(file);
    Status written = write_all(fd, package);
    if (written && ::fsync(fd) != 0) written = Error{util::os_error_text(errno)};
    if (written && ::fchmod(fd, mode) != 0) written = Error{util::os_error_text(errno)};
    if (::close(fd) != 0 && written) written = Error{util::os_error_text(errno)};
    if (!written) return Error{with_path(written.message(), file)};
    return Result<InstallerFileGuard>(std::move(guard));
  }
  return Error{std::string(kTooManyTempFiles) + " at path " + quoted_path(folder)};
}

// Makes the folder's entries as lasting as the files they name.
void sync_folder(const fs::path& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

// Replaces the running AppImage with the package in one rename and starts the new one.
Status replace_appimage(const InstallRequest& request, std::span<const std::uint8_t> package,
                        const InstallerPlatform& platform) {
  if (!is_plain_name_part(request.product_name) || !is_plain_name_part(request.version)) {
    return Error{util::os_error_text(EINVAL)};
  }
  auto target = replaceable_appimage(platform);
  if (!target) return target.error();
  struct stat old {};
  if (::stat(target->c_str(), &old) != 0) return Error{with_path(util::os_error_text(errno), *target)};
  const fs::path folder = target->parent_path();

  // The new bytes are complete on the disk before they take the old file's name, so no
  // half-written AppImage can ever stand in its place.
  const std::string prefix = "." + request.product_name + "-" + request.version;
  auto written = write_beside(folder, prefix + "-update-", package, (old.st_mode & 0777) | S_IRUSR | S_IXUSR);
  if (!written) return written.error();
  // A second name for the old release, so that it can come back if the new one cannot start;
  // where the file system has no links, the update goes ahead without that way back.
  std::optional<InstallerFileGuard> previous;
  const fs::path previous_path = folder / (prefix + "-previous-" + TempNameGenerator::for_this_thread().next_suffix());
  if (::link(target->c_str(), previous_path.c_str()) == 0) previous.emplace(previous_path);
  if (::rename(written->path().c_str(), target->c_str()) != 0)
    return Error{with_path(util::os_error_text(errno), *target)};
  written->release();
  sync_folder(folder);

  if (request.restart_after_install) {
    std::vector<std::string> arguments;
    if (request.current_args.size() > 1) arguments.assign(request.current_args.begin() + 1, request.current_args.end());
    // The old release stays until the new one has shown that it runs: one that cannot start
    // or dies at once (a broken release, no FUSE) would leave a program that never starts.
    Status started = platform.start_and_watch(target->string(), arguments, kNewReleaseWait);
    if (!started) {
      if (!previous || ::rename(previous_path.c_str(), target->c_str()) != 0) return started;
      previous->release();
      sync_folder(folder);
      return Error{started.message() + std::string(kPreviousPutBack)};
    }
  }
  previous.reset();
  if (request.before_exit) request.before_exit();
  platform.exit_process();
  return ok_status();
}

// The argument vector of a spawn: `file`, the parts, the closing null.
std::vector<char*> argv_of(const std::string& file, const std::vector<std::string>& parts) {
  std::vector<char*> argv;
  argv.reserve(parts.size() + 2);
  argv.push_back(const_cast<char*>(file.c_str()));
  for (const auto& part : parts) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  return argv;
}

std::string msiexec_file(const InstallerPlatform& platform) {
  std::optional<std::string> folder = platform.windows_folder ? platform.windows_folder() : std::nullopt;
  // A value that is not Unicode text cannot name the folder; the search for msiexec.exe then serves.
  if (folder && util::utf8_lossy(*folder) == *folder) return *folder + "\\System32\\msiexec.exe";
  return "msiexec.exe";
}

}  // namespace

Result<PackageKind> detect_package_kind(std::span<const std::uint8_t> package) {
  const auto starts_with = [&](std::initializer_list<std::uint8_t> prefix) {
    return package.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), package.begin());
  };
  if (package.size() >= 4 && package[0] == 'P') {
    if (package[1] == 'K' &&
        ((package[2] == 0x03 && package[3] == 0x04) || (package[2] == 0x05 && package[3] == 0x06) ||
         (package[2] == 0x07 && package[3] == 0x08))) {
      return PackageKind::zip_archive;
    }
    if (starts_with({0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04})) return PackageKind::zip_archive;
    return Error{std::string(kInvalidBinaryFormat)};
  }
  if (package.size() < 2) return Error{std::string(kInvalidBinaryFormat)};
  if (package[0] == 'M' && package[1] == 'Z') return PackageKind::setup_executable;
  if (starts_with({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return PackageKind::windows_installer;
  // An AppImage is an ELF executable that carries "AI" and its type, 2, in the padding at offset 8.
  if (starts_with({0x7F, 'E', 'L', 'F'}) && package.size() >= 11 && package[8] == 'A' && package[9] == 'I' &&
      package[10] == 0x02) {
    return PackageKind::appimage;
  }
  constexpr std::string_view kDebianMember = "debian-binary";
  if (starts_with({'!', '<', 'a', 'r', 'c', 'h', '>', '\n'}) && package.size() >= 8 + kDebianMember.size() &&
      std::equal(kDebianMember.begin(), kDebianMember.end(), package.begin() + 8)) {
    return PackageKind::debian_package;
  }
  if (starts_with({0xED, 0xAB, 0xEE, 0xDB})) return PackageKind::rpm_package;
  return Error{std::string(kInvalidBinaryFormat)};
}

bool starts_on_this_system(PackageKind kind) { return kind == PackageKind::appimage; }

void InstallerPlatform::end_process() { app::end_process(0); }

Result<fs::path> InstallerPlatform::default_temp_dir() {
  std::error_code ec;
  fs::path path = fs::temp_directory_path(ec);
  if (ec) return Error{util::os_error_text(ec.value())};
  return path;
}

std::optional<std::string> InstallerPlatform::default_windows_folder() {
  const char* value = std::getenv("SYSTEMROOT");
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> InstallerPlatform::default_appimage_path() {
  const char* value = std::getenv("APPIMAGE");
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> InstallerPlatform::default_appimage_mount() {
  const char* value = std::getenv("APPDIR");
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Result<fs::path> InstallerPlatform::default_running_executable() {
  std::error_code ec;
  fs::path path = fs::canonical("/proc/self/exe", ec);
  if (ec) return Error{util::os_error_text(ec.value())};
  return path;
}

std::optional<std::string> InstallerPlatform::default_installer_kind() {
  const std::optional<std::string_view> kind = app::read_installer_kind();
  if (!kind) return std::nullopt;
  return std::string(*kind);
}

// On Windows the shell's start function answers with result codes of its own, which the hand-off
// maps to fixed texts ("no application is associated with the installer", ...). Here the spawn
// answers with an errno, and its system text with " (os error N)" is the failure, in the form of
// the hand-off's other system failures.
Status InstallerPlatform::start_with_posix_spawn(const std::string& file, const std::string& /*parameters*/,
                                                 const std::vector<std::string>& parts) {
  std::vector<char*> argv = argv_of(file, parts);
  pid_t pid = 0;
  // Not waited for: the program ends right after, and the installer outlives it.
  const int result = ::posix_spawnp(&pid, file.c_str(), nullptr, nullptr, argv.data(), environ);
  if (result != 0) return Error{util::os_error_text(result)};
  return ok_status();
}

Status InstallerPlatform::start_and_watch_with_posix_spawn(const std::string& file,
                                                           const std::vector<std::string>& parts,
                                                           std::chrono::milliseconds wait) {
  std::vector<char*> argv = argv_of(file, parts);
  pid_t pid = 0;
  const int result = ::posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv.data(), environ);
  if (result != 0) return Error{util::os_error_text(result)};
  const std::string within = " within " + std::to_string(wait.count() / 1000) + " seconds";
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid && WIFEXITED(status)) {
      if (WEXITSTATUS(status) == 0) return ok_status();
      return Error{"the new version ended with exit status " + std::to_string(WEXITSTATUS(status)) + within};
    }
    if (ended == pid && WIFSIGNALED(status)) {
      const char* name = ::strsignal(WTERMSIG(status));
      return Error{"the new version was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                   (name != nullptr ? name : "?") + ")" + within};
    }
    // Not ours to wait for after all (the wait cannot tell): it started, which is all there is.
    if (ended < 0 && errno != EINTR) return ok_status();
    if (std::chrono::steady_clock::now() >= deadline) return ok_status();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string TempNameGenerator::next_suffix() {
  std::uniform_int_distribution<std::size_t> pick(0, kNameAlphabet.size() - 1);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kNameAlphabet[pick(m_engine)];
  return suffix;
}

TempNameGenerator& TempNameGenerator::for_this_thread() {
  // A cheap seed serves the first attempts; a run of taken names brings the system seed in.
  thread_local TempNameGenerator generator(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (std::hash<std::thread::id>{}(std::this_thread::get_id()) * 0x9E3779B97F4A7C15ULL));
  return generator;
}

std::optional<std::uint64_t> TempDirOptions::read_system_seed() {
  std::uint64_t seed = 0;
  if (::getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) return std::nullopt;
  return seed;
}

Result<fs::path> create_updater_temp_dir(const InstallRequest& request, const fs::path& base,
                                         const TempDirOptions& options) {
  const std::string prefix = request.product_name + "-" + request.version + "-updater-";
  if (!is_plain_name_part(request.product_name) || !is_plain_name_part(request.version)) {
    return Error{with_path(util::os_error_text(EINVAL), base / prefix)};
  }
  TempNameGenerator& generator =
      options.generator != nullptr ? *options.generator : TempNameGenerator::for_this_thread();
  for (std::uint32_t attempt = 0; attempt < options.max_attempts; ++attempt) {
    if (attempt == kReseedBeforeAttempt && options.system_seed) {
      if (const auto seed = options.system_seed()) generator.reseed(*seed);
    }
    const fs::path candidate = base / (prefix + generator.next_suffix());
    // Owner-only: the folder sits in a shared temp folder and will hold a program that is run.
    if (::mkdir(candidate.c_str(), 0700) == 0) return candidate;
    if (errno == EEXIST) continue;
    return Error{with_path(util::os_error_text(errno), candidate)};
  }
  return Error{std::string(kTooManyTempFiles) + " at path " + quoted_path(base)};
}

InstallerFileGuard::InstallerFileGuard(InstallerFileGuard&& other) noexcept
    : m_path(std::move(other.m_path)), m_armed(std::exchange(other.m_armed, false)) {}

InstallerFileGuard& InstallerFileGuard::operator=(InstallerFileGuard&& other) noexcept {
  if (this != &other) {
    if (m_armed) {
      std::error_code ignored;
      fs::remove(m_path, ignored);
    }
    m_path = std::move(other.m_path);
    m_armed = std::exchange(other.m_armed, false);
  }
  return *this;
}

InstallerFileGuard::~InstallerFileGuard() {
  if (!m_armed) return;
  std::error_code ignored;
  fs::remove(m_path, ignored);
}

Result<InstallerFileGuard> write_installer_file(const InstallRequest& request, const fs::path& base,
                                                std::span<const std::uint8_t> package, std::string_view extension) {
  auto folder = create_updater_temp_dir(request, base);
  if (!folder) return folder.error();
  const fs::path file =
      *folder / (request.product_name + "-" + request.version + "-installer" + std::string(extension));
  // Executable from the start, since this is the file that gets started; the folder is private.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) return Error{with_path(util::os_error_text(errno), file)};
  InstallerFileGuard guard(file);
  Status written = write_all(fd, package);
  // A failed close can mean the bytes never reached the disk, which is a failed write here.
  if (::close(fd) != 0 && written) written = Error{util::os_error_text(errno)};
  if (!written) return Error{with_path(written.message(), file)};
  return Result<InstallerFileGuard>(std::move(guard));
}

std::vector<std::string> quote_installer_args(std::span<const std::string> arguments) {
  std::vector<std::string> out;
  out.reserve(arguments.size());
  // The installer also quotes arguments that hold a slash, so none reads as one of its switches.
  for (const auto& argument : arguments) out.push_back(util::quote_windows_argument(argument, "\t /"));
  return out;
}

std::vector<std::string> quote_msi_property_args(std::span<const std::string> arguments) {
  std::vector<std::string> out;
  out.reserve(arguments.size());
  for (const auto& argument : arguments) {
    const std::string text = util::utf8_lossy(argument);
    if (text.empty()) {
      out.emplace_back("\"\"\"\"");
      continue;
    }
    if (text.find_first_of(" \"") == std::string::npos) {
      out.push_back(text);
      continue;
    }
    std::string escaped;
    for (const char c : text) {
      if (c == '"') {
        escaped += "\"\"\"\"";
      } else {
        escaped += c;
      }
    }
    const std::size_t equals = escaped.find('=');
    if (escaped.front() == '-' && equals != std::string::npos) {
      out.push_back(escaped.substr(0, equals) + "=\"\"" + escaped.substr(equals + 1) + "\"\"");
    } else {
      out.push_back("\"\"" + escaped + "\"\"");
    }
  }
  return out;
}

std::string join_args(std::span<const std::string> parts) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += parts[i];
  }
  return joined;
}

Status install_update(const InstallRequest& request, std::span<const std::uint8_t> package,
                      const InstallerPlatform& platform) {
  const auto kind = detect_package_kind(package);
  if (!kind) return kind.error();
  if (platform.can_start && !platform.can_start(*kind)) return Error{std::string(kInvalidBinaryFormat)};
  if (*kind == PackageKind::appimage) return replace_appimage(request, package, platform);
  if (*kind != PackageKind::zip_archive && *kind != PackageKind::setup_executable &&
      *kind != PackageKind::windows_installer) {
    return Error{std::string(kInvalidBinaryFormat)};
  }

  auto base = platform.temp_dir();
  if (!base) return base.error();
  std::error_code ec;
  const fs::path absolute_base = fs::absolute(*base, ec);
  if (ec) return Error{util::os_error_text(ec.value())};

  // Only a written installer is guarded; one extracted from an archive stays whatever happens.
  std::optional<InstallerFileGuard> guard;
  fs::path folder;
  FoundInstaller installer{*kind, {}};
  if (*kind == PackageKind::zip_archive) {
    auto created = create_updater_temp_dir(request, absolute_base);
    if (!created) return created.error();
    folder = *created;
    if (auto extracted = extract_archive(package, folder); !extracted) {
      // Nothing will run from a part of an archive.
      fs::remove_all(folder, ec);
      return extracted;
    }
    auto found = find_extracted_installer(folder);
    if (!found) return found.error();
    if (!found->has_value()) return Error{std::string(kBinaryNotFound)};
    installer = std::move(**found);
  } else {
    auto written =
        write_installer_file(request, absolute_base, package, *kind == PackageKind::setup_executable ? ".exe" : ".msi");
    if (!written) return written.error();
    installer.path = written->path();
    folder = installer.path.parent_path();
    guard.emplace(std::move(written).value());
  }

  const bool is_setup = installer.kind == PackageKind::setup_executable;
  const std::string file = is_setup ? installer.path.string() : msiexec_file(platform);
  const std::vector<std::string> parts =
      is_setup ? setup_executable_parameters(request) : windows_installer_parameters(request, installer.path);
  if (auto started = platform.start(file, join_args(parts), parts); !started) {
    // Nothing will run from the folder: it goes, and the program carries on as it was.
    guard.reset();
    fs::remove_all(folder, ec);
    return started;
  }

  // The installer runs from the file: it must outlive this process.
  if (guard) guard->release();
  if (request.before_exit) request.before_exit();
  platform.exit_process();
  return ok_status();
}

}  // namespace zephrune::updater
