// Build-time packager step: writes the installer kind into an executable by overwriting the
// last three letters of every occurrence of its unmarked installer-kind marker.
//   zephrune-mark-installer-kind <executable> <DEB|RPM|APP|MSI|NSS>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/installer_kind.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "zephrune-mark-installer-kind: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: zephrune-mark-installer-kind <executable> <DEB|RPM|APP|MSI|NSS>");
  const std::filesystem::path path = argv[1];
  const std::string code = argv[2];
  const std::string unmarked = std::string(zephrune::app::kInstallerKindPrefix) + "UNK";
  const std::string marked = std::string(zephrune::app::kInstallerKindPrefix) + code;
  if (!zephrune::app::installer_kind_of(marked)) return fail("unknown installer kind: " + code);

  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path.string());
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();

  std::size_t count = 0;
  for (auto at = std::search(bytes.begin(), bytes.end(), unmarked.begin(), unmarked.end()); at != bytes.end();
       at = std::search(at + static_cast<std::ptrdiff_t>(unmarked.size()), bytes.end(), unmarked.begin(),
                        unmarked.end())) {
    std::copy(marked.begin(), marked.end(), at);
    ++count;
  }
  if (count == 0) return fail("no unmarked installer-kind marker in " + path.string());

  // Written beside the file and renamed over it, with the file's permissions.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fail("cannot read " + path.string());
  const std::filesystem::path temporary = path.string() + ".marking";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return fail("cannot write " + temporary.string());
  }
  if (::chmod(temporary.c_str(), info.st_mode & 07777) != 0)
    return fail("cannot set the mode of " + temporary.string());
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) return fail("cannot replace " + path.string() + ": " + ec.message());
  std::printf("marked %s as %s (%zu occurrence%s)\n", path.c_str(), code.c_str(), count, count == 1 ? "" : "s");
  return 0;
}
