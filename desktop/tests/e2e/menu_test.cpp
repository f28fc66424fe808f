// A native menu in the real window: the page sets a menu bar, and an item that the person
// activates with its accelerator reaches the page as a menu event.
#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "e2e/page_probe.h"
#include "e2e/peer.h"

namespace zephrune::e2e {
namespace {

// The bodies posted under `path`, parsed, in order.
std::vector<nlohmann::json> posted_all(const NodePeer& peer, const std::string& path) {
  std::vector<nlohmann::json> out;
  for (const auto& line : peer.lines()) {
    if (line["path"] == path) out.push_back(nlohmann::json::parse(line["body"].get<std::string>()));
  }
  return out;
}

TEST(Menu, AnItemOfTheWindowsMenuBarReachesThePageAsAMenuEvent) {
  TempDir home;
  StandInHandler handler{home.path()};
  Display display;
  NodePeer recorder(std::string(kSourceDir) + "/desktop/tests/e2e/recorder.mjs", {}, home);
  ASSERT_GT(recorder.port(), 0);
  Process app({kFixtureBinary}, handler.env(), home.path());
  const auto window = display.find_window("Zephrune", app.pid(), 20s);
  ASSERT_TRUE(window.has_value()) << app.stderr_text();
  ASSERT_TRUE(display.wait_for_pixel(*window, 700, 700, 0xff0000, 20s));
  ASSERT_EQ(display.pixel(*window, 700, 5), 0xff0000u) << "the page starts at the top without a menu bar";
  PageProbe page(display, *window, app);
  ASSERT_TRUE(page.focus()) << page.summary();
  ASSERT_TRUE(page.type_into("report", "menu " + recorder.address())) << page.summary();
  display.key("Return");
  ASSERT_TRUE(eventually([&] { return !posted_all(recorder, "/menu-ready").empty(); }, 20s)) << app.stderr_text();
  ASSERT_FALSE(posted_all(recorder, "/menu-ready")[0].contains("error"))
      << posted_all(recorder, "/menu-ready")[0].dump();
  // The menu bar now sits above the page.
  EXPECT_TRUE(eventually([&] { return display.pixel(*window, 700, 5) != 0xff0000u; }, 10s));

  // F6 is the check item's accelerator: each press turns it over and tells the page.
  display.key("F6");
  ASSERT_TRUE(eventually([&] { return posted_all(recorder, "/menu-event").size() == 1; }, 10s)) << app.stderr_text();
  display.key("F6");
  ASSERT_TRUE(eventually([&] { return posted_all(recorder, "/menu-event").size() == 2; }, 10s)) << app.stderr_text();
  display.save_png(*window, std::string(kArtifactDir) + "/menu-bar.png");
  const auto events = posted_all(recorder, "/menu-event");
  EXPECT_EQ(events[0],
            (nlohmann::json{{"event", "zephrune://menu"}, {"payload", {{"id", "e2e-check"}, {"checked", true}}}}));
  EXPECT_EQ(events[1],
            (nlohmann::json{{"event", "zephrune://menu"}, {"payload", {{"id", "e2e-check"}, {"checked", false}}}}));

  display.close(*window);
  const auto status = app.wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace zephrune::e2e
