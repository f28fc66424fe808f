// Downloads and verifies one update package the way the updater does, after a check-sized
// request as the program makes one first, and reports the throughput and the process's peak
// memory. Run by hand against a server on loopback:
//   update-download-bench <package URL> <package.minisig> <public key file> <signed version> <check URL>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "updater/download.h"
#include "updater/http_client.h"
#include "updater/signature.h"
#include "util/base64.h"

namespace {

std::string base64_of_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return zephrune::util::base64_encode(std::string_view(text.str()));
}

// A figure of the process's memory from /proc/self/status, in MiB: "VmHWM" the most it has held
// resident, "VmRSS" what is resident now, "RssAnon" its own pages (heap and the package), without the pages of the
// libraries it maps, which it shares with every other process that uses them.
double status_mib(std::string_view key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':') {
      return std::stod(line.substr(key.size() + 1)) / 1024.0;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zephrune;
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: update-download-bench <package URL> <package.minisig> <public key file> <version> "
                 "<check URL>\n");
    return 2;
  }
  updater::UpdateRecord record;
  record.product_name = "Zephrune";
  record.package_url = *util::parse_url(argv[1]);
  const std::string signature = base64_of_file(argv[2]);
  const std::string pubkey = base64_of_file(argv[3]);
  const double before = status_mib("VmHWM");
  // The program opens libcurl at its first update check, whose request makes a TLS connection,
  // long before a download; the bench makes such a request first, so that what the download adds can
  // be told from what libcurl and its TLS libraries bring. curl's own time counts from the
  // transfer's start too.
  std::string check_body;
  const auto check = updater::http_get(argv[5], updater::HttpOptions{},
                                       {.on_head = [](const updater::HttpHead&) { return true; },
                                        .on_part =
                                            [&](std::span<const std::uint8_t> part) {
                                              check_body.append(part.begin(), part.end());
                                              return true;
                                            }});
  if (!check || check->status != 200 || check_body.empty()) {
    std::fprintf(stderr, "the check request failed: %s\n", check ? "no document" : check.message().c_str());
    return 1;
  }
  const double before_download = status_mib("VmRSS");

  const auto start = std::chrono::steady_clock::now();
  // The worker's share of each event's channel message: the text that the page is sent.
  std::size_t parts = 0;
  std::size_t message_bytes = 0;
  std::chrono::steady_clock::time_point first_bytes;
  auto package = updater::download_package(record, [&](const channel::Json& event) {
    if (event["event"] == "Started") first_bytes = std::chrono::steady_clock::now();
    parts += event["event"] == "Progress" ? 1 : 0;
    message_bytes += event.dump().size();
  });
  if (!package) {
    std::fprintf(stderr, "download failed: %s\n", package.message().c_str());
    return 1;
  }
  const auto downloaded = std::chrono::steady_clock::now();
  const Status verified = updater::verify_update_signature(pubkey, signature, argv[4], true, package->bytes());
  const auto done = std::chrono::steady_clock::now();
  if (!verified) {
    std::fprintf(stderr, "verification failed: %s\n", verified.message().c_str());
    return 1;
  }
  const double mib = static_cast<double>(package->size()) / (1024.0 * 1024.0);
  const double download_s = std::chrono::duration<double>(downloaded - start).count();
  const double verify_s = std::chrono::duration<double>(done - downloaded).count();
  std::printf("package        %.1f MiB\n", mib);
  std::printf("download       %.3f s (%.0f MiB/s; the first bytes after %.3f s)\n", download_s, mib / download_s,
              std::chrono::duration<double>(first_bytes - start).count());
  std::printf("parts          %zu (%.0f KiB each on average; %zu bytes of events)\n", parts,
              static_cast<double>(package->size()) / 1024.0 / static_cast<double>(parts == 0 ? 1 : parts),
              message_bytes);
  std::printf("verification   %.3f s\n", verify_s);
  std::printf(
      "peak memory    %.1f MiB (%.1f MiB before libcurl was opened; %.1f MiB before the download, after the check; "
      "%.1f MiB private at the end)\n",
      status_mib("VmHWM"), before, before_download, status_mib("RssAnon"));
  return 0;
}
