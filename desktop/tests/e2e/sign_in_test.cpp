// Signing in through the real window against a fake service on loopback, and staying signed in.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "e2e/harness.h"
#include "e2e/page_probe.h"
#include "e2e/peer.h"
#include "e2e/sign_in_form.h"

namespace zephrune::e2e {
namespace {

constexpr char kToken[] = "zph_e2e_token";

/// The fake Zephrune service with a small dashboard, logging every request it receives.
class FakeService {
 public:
  explicit FakeService(const TempDir& dir) : m_peer(start(dir)) {}

  std::string address() const { return m_peer.address(); }
  std::vector<nlohmann::json> requests() const { return m_peer.lines(); }

  bool received(const std::string& method, const std::string& path) const {
    for (const auto& r : requests()) {
      if (r["method"] == method && r["path"] == path) return true;
    }
    return false;
  }

 private:
  static NodePeer start(const TempDir& dir) {
    const auto dashboard = dir.path() / "dashboard.json";
    std::ofstream(dashboard) << R"({"tenant":{"name":"Acme Test Org"},"categories":[
      {"title":"Tools","bookmarks":[{"url":"https://tools.example/","title":"Tools","description":"Everyday tools"},
                                    {"url":"https://wiki.example/","title":"Wiki"}]},
      {"title":"People","bookmarks":[{"url":"https://people.example/","title":"People"}]}]})";
    return NodePeer(std::string(kSourceDir) + "/tests/fake-service/server.mjs",
                    {"--token", kToken, "--origin", "zephrune://localhost", "--dashboard", dashboard.string()}, dir);
  }

  NodePeer m_peer;
};

/// The two categories' cards (white) stand where the sign-in card never does: left of it.
bool dashboard_shown(Display& display, Window window) {
  return display.wait_for_pixel(window, 190, 180, 0xffffff, 20s) &&
         display.wait_for_pixel(window, 190, 305, 0xffffff, 5s);
}

TEST(SignIn, ThroughTheRealWindowThenStillSignedInAfterARestart) {
  TempDir home;
  FakeService service(home);
  ASSERT_FALSE(service.address().ends_with(":0"));
  Display display;
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + (home.path() / "data").string()};
  std::filesystem::create_directories(kArtifactDir);

  {
    // The product's page in the fixture build, whose probe tells what the page has seen.
    Process app({kUpdaterFixtureBinary}, env, home.path());
    const auto window = display.find_window("Zephrune", app.pid(), 20s);
    ASSERT_TRUE(window.has_value()) << app.stderr_text();
    // The page is painted (its background, not the blank webview's white), with the sign-in
    // card (white) at the window's centre.
    ASSERT_TRUE(display.wait_for_pixel(*window, 4, 4, 0xf8fafc, 20s));
    ASSERT_TRUE(display.wait_for_pixel(*window, 550, 200, 0xffffff, 20s));
    display.save_png(*window, std::filesystem::path(kArtifactDir) / "sign-in.png");

    // As a person would: type the token, open "Advanced", type the address, press Enter.
    PageProbe page(display, *window, app);
    ASSERT_TRUE(fill_sign_in_form(display, page, kToken, service.address()));
    display.save_png(*window, std::filesystem::path(kArtifactDir) / "sign-in-typed.png");
    display.key("Return");

    const bool signed_in = eventually([&] { return service.received("GET", "/api/dashboard"); }, 20s);
    display.save_png(*window, std::filesystem::path(kArtifactDir) / "after-connect.png");
    ASSERT_TRUE(signed_in) << app.stderr_text();
    for (const auto& request : service.requests()) {
      if (request["method"] == "OPTIONS") continue;
      EXPECT_EQ(request["authorization"], std::string("Bearer ") + kToken) << request.dump();
      EXPECT_EQ(request["origin"], "zephrune://localhost") << request.dump();
    }
    EXPECT_TRUE(service.received("GET", "/api/me"));
    EXPECT_TRUE(dashboard_shown(display, *window));
    display.save_png(*window, std::filesystem::path(kArtifactDir) / "dashboard.png");
    display.close(*window);
    ASSERT_TRUE(app.wait(20s).has_value());
  }

  const std::size_t before = service.requests().size();
  Process again({kBinary}, env, home.path());
  const auto window = display.find_window("Zephrune", again.pid(), 20s);
  ASSERT_TRUE(window.has_value());
  // Signed in from the stored settings: straight to the dashboard, no token check.
  ASSERT_TRUE(
      eventually([&] { return service.requests().size() > before && service.received("GET", "/api/dashboard"); }, 20s));
  EXPECT_TRUE(dashboard_shown(display, *window));
  const auto after = service.requests();
  for (std::size_t i = before; i < after.size(); ++i) EXPECT_NE(after[i]["path"], "/api/me") << after[i].dump();
  display.save_png(*window, std::filesystem::path(kArtifactDir) / "dashboard-after-restart.png");
  display.close(*window);
  const auto status = again.wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace zephrune::e2e
