// The demo (scripts/demo.mjs, what `scripts/run.sh --demo` runs once built): the stand-in service,
// the printed address and token, signing in through the real window, and a throwaway profile.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/page_probe.h"
#include "e2e/sign_in_form.h"

namespace zephrune::e2e {
namespace {

namespace fs = std::filesystem;

// The first match of `pattern`'s group in `text`, or empty.
std::string find(const std::string& text, const std::regex& pattern) {
  std::smatch match;
  return std::regex_search(text, match, pattern) ? match[1].str() : std::string();
}

// The process that started `pid`, from /proc; 0 when it cannot be read.
int parent_of(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The fields after the command name, which is in parentheses and may hold spaces: state, parent.
  std::istringstream rest(line.substr(line.rfind(')') + 1));
  char state = 0;
  int parent = 0;
  rest >> state >> parent;
  return parent;
}

// What the service at `address` answers to GET /api/me with `token`: the status, or "unreachable".
std::string api_me(const std::string& address, const std::string& token, const TempDir& dir) {
  Process client({"node", "-e",
                  "fetch(process.argv[1] + '/api/me', { headers: { Authorization: 'Bearer ' + process.argv[2] } })"
                  ".then((answer) => console.log(answer.status), () => console.log('unreachable'))",
                  address, token},
                 {}, dir.path());
  if (!client.wait(20s)) return "no answer";
  const std::string out = client.stdout_text();
  return out.substr(0, out.find('\n'));
}

// The demo's throwaway folders under `tmp`.
std::vector<fs::path> demo_folders(const fs::path& tmp) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(tmp)) {
    if (entry.path().filename().string().starts_with("zephrune-demo-")) found.push_back(entry.path());
  }
  return found;
}

// Ends the program if the test stops before its window is closed: killing the demo alone would
// leave it running.
struct EndsProgram {
  int pid = 0;
  ~EndsProgram() {
    if (pid > 0) ::kill(pid, SIGKILL);
  }
};

TEST(Demo, PrintsAnAddressAndTokenThatSignInToTheSampleDashboardWithAThrowawayProfile) {
  TempDir root;
  const fs::path home = root.path() / "home";
  const fs::path tmp = root.path() / "tmp";
  fs::create_directories(home);
  fs::create_directories(tmp);
  const fs::path own_profile = home / ".local/share/com.zephrune.desktop";
  Display display;
  fs::create_directories(kArtifactDir);

  // The product's page in the fixture build (its probe tells what the page has seen), for a user
  // whose own profile would be under this HOME.
  Process demo({"node", std::string(kSourceDir) + "/scripts/demo.mjs", kUpdaterFixtureBinary},
               {"HOME=" + home.string(), "TMPDIR=" + tmp.string(), "XDG_DATA_HOME"}, root.path());
  std::string address;
  std::string token;
  ASSERT_TRUE(eventually([&] {
    const std::string out = demo.stdout_text();
    address = find(out, std::regex(R"((?:^|\n)address: (http://127\.0\.0\.1:[1-9][0-9]*)\n)"));
    token = find(out, std::regex(R"((?:^|\n)token: (zph_[A-Za-z0-9_]+)\n)"));
    return !address.empty() && !token.empty();
  })) << demo.stdout_text()
      << demo.stderr_text();

  EXPECT_EQ(api_me(address, token, root), "200");
  EXPECT_EQ(api_me(address, token + "x", root), "401");

  const auto window = display.find_window("Zephrune", 0, 20s);
  ASSERT_TRUE(window.has_value()) << demo.stderr_text();
  EndsProgram program{display.window_pid(*window)};
  ASSERT_EQ(parent_of(program.pid), demo.pid()) << "the window is not the demo's program";
  ASSERT_TRUE(display.wait_for_pixel(*window, 4, 4, 0xf8fafc, 20s));

  PageProbe page(display, *window, demo);
  ASSERT_TRUE(fill_sign_in_form(display, page, token, address));
  display.key("Return");

  // The sample dashboard: its pictures, served by the demo's service (the first one's teal), and
  // the initial letters of the bookmarks without one (on their pale tile).
  ASSERT_TRUE(page.rect("dashboard").has_value()) << page.summary();
  const Display::Geometry size = display.geometry(*window);
  const auto count = [&](std::uint32_t rgb) {
    return display.count_colour(*window, 0, 0, size.width, size.height, rgb, 2);
  };
  const bool shown = eventually([&] { return count(0x0f766e) > 500 && count(0xeef2ff) > 500; });
  display.save_png(*window, fs::path(kArtifactDir) / "demo-dashboard.png");
  EXPECT_TRUE(shown) << "picture: " << count(0x0f766e) << " pixels, tiles without one: " << count(0xeef2ff);

  // The profile is the demo's own, not the one under HOME.
  const std::vector<fs::path> folders = demo_folders(tmp);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(fs::is_directory(folders[0] / "data/com.zephrune.desktop"));
  EXPECT_FALSE(fs::exists(own_profile));

  display.close(*window);
  const auto status = demo.wait(20s);
  ASSERT_TRUE(status.has_value());
  program.pid = 0;
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(api_me(address, token, root), "unreachable");
  EXPECT_TRUE(demo_folders(tmp).empty());
  EXPECT_FALSE(fs::exists(own_profile));
}

}  // namespace
}  // namespace zephrune::e2e
