// The installer hand-off of a package, ZIP archives above all: whatever the archive holds,
// nothing is written beside the temp folder, no link is made, an installer that is started lies
// inside the temp folder, and an archive that cannot be extracted leaves nothing behind. The
// hand-off takes every package kind here, as this system does not, so that extraction is reached.
#include <unistd.h>

#include <filesystem>

#include "fuzz_check.h"
#include "updater/installer.h"

using namespace zephrune;
namespace fs = std::filesystem;

namespace {

// A private sandbox per process; the temp folder is its one entry.
const fs::path& sandbox() {
  static const fs::path path = [] {
    std::string pattern = (fs::temp_directory_path() / "zephrune-fuzz-XXXXXX").string();
    fuzz::check(::mkdtemp(pattern.data()) != nullptr, "the sandbox can be made");
    return fs::path(pattern);
  }();
  return path;
}

bool inside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_normal().lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path temp = sandbox() / "tmp";
  fs::create_directories(temp);

  updater::InstallRequest request;
  request.product_name = "Zephrune";
  request.version = "0.3.0";
  request.current_args = {"zephrune"};
  updater::InstallerPlatform platform;
  platform.can_start = [](updater::PackageKind) { return true; };
  // Not an AppImage build: an AppImage package is refused before anything is written.
  platform.installer_kind = [] { return std::optional<std::string>(); };
  platform.temp_dir = [&] { return Result<fs::path>(temp); };
  platform.start = [&](const std::string& file, const std::string&, const std::vector<std::string>&) {
    fuzz::check(file == "msiexec.exe" || inside(file, temp), "a started installer lies inside the temp folder");
    return ok_status();
  };
  platform.exit_process = [] {};
  platform.windows_folder = [] { return std::optional<std::string>(); };
  const Status status = updater::install_update(request, std::span(data, size), platform);
  const bool extraction_failed = !status && (status.message().starts_with("invalid Zip archive: ") ||
                                             status.message().starts_with("unsupported Zip archive: ") ||
                                             status.message().starts_with("i/o error: "));
  fuzz::check(!extraction_failed || fs::is_empty(temp), "a failed extraction leaves no folder behind");

  for (const auto& entry : fs::directory_iterator(sandbox())) {
    fuzz::check(entry.path() == temp, "nothing is written beside the temp folder");
  }
  for (const auto& entry : fs::recursive_directory_iterator(temp)) {
    fuzz::check(!entry.is_symlink(), "extraction makes no link");
  }
  fs::remove_all(temp);
  return 0;
}
