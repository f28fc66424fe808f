// The core plug-ins in the real webview: every granted command through the global API object,
// the windows' own events reaching the page, and the desktop's light or dark preference.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include "e2e/harness.h"
#include "e2e/page_probe.h"
#include "e2e/peer.h"

namespace zephrune::e2e {
namespace {

using Json = nlohmann::json;

// The recorder is the Node script in the source tree that the fixture's page posts its results to;
// the NodePeer below runs it and logs each request it gets.
std::string recorder_script() { return std::string(kSourceDir) + "/desktop/tests/e2e/recorder.mjs"; }

// The posted bodies logged under `path`, parsed, in order.
std::vector<Json> posted_all(const NodePeer& peer, const std::string& path) {
  // Every call rereads the whole log, so callers that poll with eventually see new posts as they
  // arrive; the "body" of each matching line is a JSON text and is parsed here, and a body that is
  // not JSON makes Json::parse throw.
  std::vector<Json> out;
  for (const auto& line : peer.lines()) {
    if (line["path"] == path) out.push_back(Json::parse(line["body"].get<std::string>()));
  }
  return out;
}

// Exactly two members, both integers: {"x": 1, "y": 2} passes, while {"x": 1, "y": 2.5} or an
// object with a third key fails.
bool is_position(const Json& v) {
  return v.is_object() && v.size() == 2 && v["x"].is_number_integer() && v["y"].is_number_integer();
}
bool is_size(const Json& v) {
  return v.is_object() && v.size() == 2 && v["width"].is_number_integer() && v["height"].is_number_integer();
}
// Unlike position and size, the monitor object itself is not held to a member count, so it may
// carry more fields; the work area is checked through its nested position and size.
bool is_monitor(const Json& v) {
  return v.is_object() && v["name"].is_string() && is_position(v["position"]) && is_size(v["size"]) &&
         is_position(v["workArea"]["position"]) && is_size(v["workArea"]["size"]) && v["scaleFactor"].is_number();
}

// Members are built in declaration order, so home exists before the recorder that is given it, and
// on teardown the page probe, window and process go before the recorder and home.
class CorePlugins : public ::testing::Test {
 protected:
  // Starts the fixture program and has its page run `scenario` against the recorder.
  void start(const std::string& scenario, std::vector<std::string> env = {}) {
    // Appended after the caller's variables, so the fixture keeps its data under this test's
    // temporary home.
    env.push_back("XDG_DATA_HOME=" + (home.path() / "data").string());
    app = std::make_unique<Process>(std::vector<std::string>{kFixtureBinary}, env, home.path());
    std::string failure;
    // The scenario name and the recorder's address travel as one space-separated argument; on
    // failure the reason is written into `failure`.
    window = start_fixture_scenario(display, *app, scenario + " " + recorder.address(), failure);
    ASSERT_TRUE(window.has_value()) << failure;
    // The probe needs the window, so it is made only once the window was found.
    page = std::make_unique<PageProbe>(display, *window, *app);
  }

  void TearDown() override {
    // Nothing to close when start was never called or failed before the window appeared.
    if (!app || !window) return;
    display.close(*window);
    EXPECT_TRUE(app->wait(20s).has_value());
  }

  TempDir home;
  Display display;
  NodePeer recorder{recorder_script(), {}, home};
  std::unique_ptr<Process> app;
  std::optional<Window> window;
  std::unique_ptr<PageProbe> page;
};

TEST_F(CorePlugins, EveryGrantedCommandAnswersThroughTheGlobalApiObject) {
  start("core");
  // The page posts its whole report to /core once; stderr of the fixture is printed if it never
  // arrives within 30 seconds.
  ASSERT_TRUE(eventually([&] { return !posted_all(recorder, "/core").empty(); }, 30s)) << app->stderr_text();
  const Json r = posted_all(recorder, "/core").front();

  using Check = std::function<bool(const Json&)>;
  const Check text = [](const Json& v) { return v.is_string(); };
  const Check flag = [](const Json& v) { return v.is_boolean(); };
  const Check null = [](const Json& v) { return v.is_null(); };
  const auto equals = [](Json expected) { return Check([expected](const Json& v) { return v == expected; }); };
  // Each row names a command the page called and the test its "ok" answer must pass; for example
  // path.join must answer exactly "a/b", while window.isFocused need only be a boolean, since
  // focus depends on the display.
  const std::vector<std::pair<std::string, Check>> rows = {
      {"path.resolveDirectory", equals(std::string(std::getenv("HOME")) + "/x")},
      {"path.resolve", equals("/a/b")},
      {"path.normalize", equals("/a/c")},
      {"path.join", equals("a/b")},
      {"path.dirname", equals("/a")},
      {"path.extname", equals(".txt")},
      {"path.basename", equals("b")},
      {"path.isAbsolute", equals(true)},
      {"event.listen",
       [](const Json& v) {
         return v["event"] == "fixture-ping" && v["payload"] == Json{{"n", 1}} && v["id"].is_number();
       }},
      {"event.unlisten", null},
      {"event.emit", null},
      {"event.emitTo", null},
      {"window.getAllWindows", equals(Json::array({"main"}))},
      {"window.scaleFactor", equals(1)},
      {"window.innerPosition", is_position},
      {"window.outerPosition", is_position},
      {"window.innerSize", equals({{"width", 1100}, {"height", 760}})},
      {"window.outerSize", is_size},
      {"window.isFullscreen", equals(false)},
      {"window.isMinimized", equals(false)},
      {"window.isMaximized", equals(false)},
      {"window.isFocused", flag},
      {"window.isDecorated", equals(true)},
      {"window.isResizable", equals(true)},
      {"window.isMaximizable", equals(true)},
      {"window.isMinimizable", equals(true)},
      {"window.isClosable", equals(true)},
      {"window.isVisible", equals(true)},
      {"window.isEnabled", equals(true)},
      {"window.isAlwaysOnTop", equals(false)},
      {"window.title", equals("Zephrune")},
      {"window.theme", equals("light")},
      {"window.currentMonitor", is_monitor},
      {"window.primaryMonitor",
       [](const Json& v) {
         return is_monitor(v) && v["size"] == Json{{"width", 1600}, {"height", 1200}};
       }},
      {"window.monitorFromPoint", is_monitor},
      {"window.availableMonitors", [](const Json& v) { return v.is_array() && v.size() == 1 && is_monitor(v[0]); }},
      {"window.cursorPosition", is_position},
      {"webview.getAllWebviews", equals(Json::array({{{"label", "main"}, {"windowLabel", "main"}}}))},
      {"webview.webviewPosition", equals({{"x", 0}, {"y", 0}})},
      {"webview.webviewSize", equals({{"width", 1100}, {"height", 760}})},
      {"image.new", [](const Json& v) { return v["rid"].is_number() && v["width"] == 2 && v["height"] == 1; }},
      {"image.fromBytes", [](const Json& v) { return v["rid"].is_number() && v["width"] == 3 && v["height"] == 2; }},
      {"image.rgba", equals(Json::array({255, 0, 0, 255, 0, 0, 255, 128}))},
      {"image.size", equals({{"width", 2}, {"height", 1}})},
      {"menu.new", [](const Json& v) { return v["rid"].is_number() && v["kind"] == "menu" && v["id"].is_string(); }},
      {"menu.get",
       [](const Json& v) {
         return v["rid"].is_number() && v["id"] == "tools" && v["kind"] == "submenu" && v["text"] == "Tools" &&
                v["enabled"] == true;
       }},
      {"menu.append", null},
      {"menu.prepend", null},
      {"menu.insert", null},
      {"menu.removeAt", [](const Json& v) { return v["kind"] == "predefined" && v["item"] == "separator"; }},
      {"menu.remove", null},
      {"menu.items", equals(Json::array({"go", "wrap"}))},
      {"menu.setText", null},
      {"menu.text", equals("Wrap lines")},
      {"menu.setEnabled", null},
      {"menu.isEnabled", equals(false)},
      {"menu.setChecked", null},
      {"menu.isChecked", equals(true)},
      {"menu.setAccelerator", null},
      {"menu.setIcon", null},
      {"menu.createDefault", [](const Json& v) { return v["rid"].is_number() && v["kind"] == "menu"; }},
      {"menu.setAsWindowMenu", null},
      {"menu.setAsAppMenu", equals(true)},  // it answers the window's menu before
      {"menu.setAsWindowsMenuForNsapp", null},
      {"menu.setAsHelpMenuForNsapp", null},
      {"menu.popup", null},
  };
  // A missing row stops the test at once, whereas a row with a wrong answer is reported and the
  // loop goes on to the next.
  for (const auto& [name, check] : rows) {
    ASSERT_TRUE(r.contains(name)) << name << " was not called";
    EXPECT_TRUE(r[name].contains("ok")) << name << ": " << r[name].dump();
    EXPECT_TRUE(check(r[name]["ok"])) << name << ": " << r[name].dump();
  }
  // A failure is a plain text.
  EXPECT_EQ(r["window.internalToggleMaximize"], Json({{"failure", "window not found"}}));
  // The missing file's answer carries the operating system's message text as the failure.
  EXPECT_EQ(r["image.fromPath"],
            Json({{"failure", "could not read /nonexistent/zephrune.png: No such file or directory (os error 2)"}}));
  // The report holds the checked rows plus the two failures above, so a command the page reports
  // but no row covers makes the count differ.
  EXPECT_EQ(r.size(), rows.size() + 2) << "every row of the page is checked here";
  // The pop-up menu holds the pointer and keyboard, and with them the window, until it is dismissed.
  display.key("Escape");
}

TEST_F(CorePlugins, ResizingAndDroppingFilesReachThePagesListeners) {
  start("events");
  ASSERT_TRUE(eventually([&] { return !posted_all(recorder, "/listening").empty(); }, 30s)) << app->stderr_text();
  // Filters the /event posts by event name, keeping the order in which they were posted.
  const auto events_named = [&](const std::string& name) {
    std::vector<Json> out;
    for (const Json& e : posted_all(recorder, "/event")) {
      if (e["event"] == name) out.push_back(e);
    }
    return out;
  };

  // The flush sends the resize request to the X server now rather than when the buffer next fills.
  XResizeWindow(display.get(), *window, 900, 640);
  XFlush(display.get());
  // Any resize event with the new size is enough, since resize events with other sizes may come
  // first.
  ASSERT_TRUE(eventually([&] {
    for (const Json& e : events_named("zephrune://resize")) {
      if (e["payload"] == Json{{"width", 900}, {"height", 640}}) return true;
    }
    return false;
  })) << posted_all(recorder, "/event").size()
      << " events";
  // The size query agrees once the page hears of the new size.
  EXPECT_TRUE(eventually([&] {
    // The last resize event carries the page's own innerSize answer taken when it heard of it,
    // which must match the new size.
    const auto resizes = events_named("zephrune://resize");
    return !resizes.empty() && resizes.back()["answers"]["innerSize"] == Json{{"width", 900}, {"height", 640}};
  }));

  // A space in the name checks that the %20 in the URI below is decoded back into the path.
  const std::filesystem::path dropped = home.path() / "a file.txt";
  std::ofstream(dropped) << "x";
  // A URI list with CRLF line ends; only the file: entry is expected among the paths, so the https
  // one must be left out.
  const std::string uris = "file://" + home.path().string() + "/a%20file.txt\r\nhttps://example.com/not-a-file\r\n";
  // The helper answers an optional<bool>, and only true counts as a completed drag.
  ASSERT_EQ(display.drag_files(*window, 400, 300, uris, /*drop=*/true), std::optional<bool>(true));
  ASSERT_TRUE(eventually([&] { return !events_named("zephrune://drag-drop").empty(); })) << app->stderr_text();
  const Json drop = events_named("zephrune://drag-drop").front()["payload"];
  EXPECT_EQ(drop["paths"], Json::array({dropped.string()}));
  EXPECT_EQ(drop["position"], Json({{"x", 400}, {"y", 300}}));
  const auto enters = events_named("zephrune://drag-enter");
  // One enter for this drag; the drop itself must not add another.
  ASSERT_EQ(enters.size(), 1u);
  EXPECT_EQ(enters[0]["payload"]["paths"], Json::array({dropped.string()}));
  EXPECT_TRUE(events_named("zephrune://drag-leave").empty()) << "a drop is no leave";

  // A drag that leaves without dropping is reported as a leave.
  ASSERT_EQ(display.drag_files(*window, 100, 100, uris, /*drop=*/false), std::optional<bool>(true));
  // The second drag ends without a drop, which must give exactly one leave event.
  EXPECT_TRUE(eventually([&] { return events_named("zephrune://drag-leave").size() == 1; }));
  // The page is still the fixture page.
  EXPECT_EQ(display.pixel(*window, 800, 600), 0xff0000u);
}

TEST_F(CorePlugins, ADoublePressOnADragRegionTogglesMaximised) {
  // Maximising is the window manager's work: one runs for this test.
  Process window_manager({"openbox", "--sm-disable"}, {}, home.path());
  ::Display* x = display.get();
  // A window manager that follows the EWMH conventions sets this property on the root window;
  // waiting for it keeps the fixture from mapping its window before openbox manages it.
  const Atom supporting = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  ASSERT_TRUE(eventually([&] {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Reads one item of the property; found only when the read succeeds and returns one item, and
    // the returned buffer is freed either way.
    const bool found = XGetWindowProperty(x, DefaultRootWindow(x), supporting, 0, 1, False, AnyPropertyType, &type,
                                          &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data != nullptr) XFree(data);
    return found;
  })) << window_manager.stderr_text();

  start("events");
  ASSERT_TRUE(eventually([&] { return !posted_all(recorder, "/listening").empty(); }, 30s)) << app->stderr_text();
  // The unmaximised width, against which both toggles below are judged.
  ASSERT_EQ(display.geometry(*window).width, 1100);
  const std::optional<Rect> region = page->rect("drag-region");
  ASSERT_TRUE(region.has_value()) << page->summary();
  // A quarter of the way across the drag region, at its vertical middle, leaving room for a second
  // point further right.
  const int left = region->x + region->width / 4;
  const int middle = region->y + region->height / 2;
  // Two presses at the same point in quick succession make the double press.
  display.click(*window, left, middle);
  display.click(*window, left, middle);
  // Maximised means wider than the 1100 starting width.
  EXPECT_TRUE(eventually([&] { return display.geometry(*window).width > 1100; })) << display.geometry(*window).width;
  // Elsewhere in the region, so that the presses count anew rather than as a third and fourth.
  display.click(*window, left + region->width / 2, middle);
  display.click(*window, left + region->width / 2, middle);
  // The second double press restores the original width.
  EXPECT_TRUE(eventually([&] { return display.geometry(*window).width == 1100; })) << display.geometry(*window).width;
}

// A private session bus with a stand-in settings portal on it.
class PortalBus {
 public:
  // Starts a private dbus-daemon that prints its address as its first line, then the settings
  // portal on that bus with the starting scheme; ready becomes true only when the portal prints
  // "ready" within 10 seconds.
  PortalBus(const TempDir& home, int color_scheme) {
    m_bus = std::make_unique<Process>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
        std::vector<std::string>{}, home.path() / "bus");
    eventually([&] { return m_bus->stdout_text().find('\n') != std::string::npos; }, 10s);
    m_address = m_bus->stdout_text().substr(0, m_bus->stdout_text().find('\n'));
    m_portal = std::make_unique<Process>(std::vector<std::string>{kSettingsPortalBinary, std::to_string(color_scheme)},
                                         env(), home.path() / "portal");
    ready = eventually([&] { return m_portal->stdout_text().find("ready") != std::string::npos; }, 10s);
  }

  // What a child process needs to talk to this bus instead of the desktop's own.
  std::vector<std::string> env() const { return {"DBUS_SESSION_BUS_ADDRESS=" + m_address}; }
  /// Switches the portal's colour scheme to dark (true) or light and waits until it has told.
  bool switch_to(bool dark) {
    // SIGUSR1 asks the portal for dark and SIGUSR2 for light; the portal prints "scheme 1" or
    // "scheme 2" once it has announced the change, and that line is awaited.
    const std::string said = dark ? "scheme 1" : "scheme 2";
    ::kill(m_portal->pid(), dark ? SIGUSR1 : SIGUSR2);
    return eventually([&] { return m_portal->stdout_text().find(said) != std::string::npos; }, 10s);
  }

  // Tests check this before relying on the portal.
  bool ready = false;

 private:
  // Declared before the portal, so the portal's process is destroyed first and the bus last.
  std::unique_ptr<Process> m_bus;
  std::unique_ptr<Process> m_portal;
  std::string m_address;
};

TEST_F(CorePlugins, TheDesktopsDarkPreferenceReachesThePaletteTheThemeQueryAndTheEvent) {
  // Working directories for the bus and the portal, which the processes are started in.
  std::filesystem::create_directories(home.path() / "bus");
  std::filesystem::create_directories(home.path() / "portal");
  // Scheme 1 is the dark setting, the same value switch_to sends for dark.
  PortalBus bus(home, /*color_scheme=*/1);
  ASSERT_TRUE(bus.ready);

  // The product's page shows its dark palette, and follows the desktop back to light.
  {
    // The product gets the private bus and a data directory of its own, apart from the fixture's.
    std::vector<std::string> env = bus.env();
    env.push_back("XDG_DATA_HOME=" + (home.path() / "product").string());
    Process product({kBinary}, env, home.path());
    const auto product_window = display.find_window("Zephrune", product.pid(), 20s);
    ASSERT_TRUE(product_window.has_value()) << product.stderr_text();
    // Waits for the corner pixel to take the dark palette's background; on failure its actual
    // value is printed in hex.
    EXPECT_TRUE(display.wait_for_pixel(*product_window, 4, 4, 0x0b1120, 20s))
        << std::hex << display.pixel(*product_window, 4, 4);
    display.save_png(*product_window, std::filesystem::path(kArtifactDir) / "dark-preference.png");
    // The same pixel must then follow the desktop to the light background without a restart.
    ASSERT_TRUE(bus.switch_to(/*dark=*/false));
    EXPECT_TRUE(display.wait_for_pixel(*product_window, 4, 4, 0xf8fafc, 20s))
        << std::hex << display.pixel(*product_window, 4, 4);
    // The product is closed and awaited before the fixture starts, so only one window answers from
    // here on.
    display.close(*product_window);
    EXPECT_TRUE(product.wait(20s).has_value());
  }

  // The theme query, the media query and the theme event agree with the desktop.
  ASSERT_TRUE(bus.switch_to(/*dark=*/true));
  start("events", bus.env());
  ASSERT_TRUE(eventually([&] { return !posted_all(recorder, "/listening").empty(); }, 30s)) << app->stderr_text();
  // The first report carries both the theme query's answer and the dark media query's result.
  EXPECT_EQ(posted_all(recorder, "/listening").front(), (Json{{"theme", "dark"}, {"dark", true}}));
  ASSERT_TRUE(bus.switch_to(/*dark=*/false));
  // After switching to light, at least one theme-changed event must reach the page.
  ASSERT_TRUE(eventually([&] {
    for (const Json& e : posted_all(recorder, "/event")) {
      if (e["event"] == "zephrune://theme-changed") return true;
    }
    return false;
  })) << app->stderr_text();
  // Every theme-changed event, not just the first, must carry light in its payload and in the
  // page's theme and media query answers.
  for (const Json& e : posted_all(recorder, "/event")) {
    if (e["event"] != "zephrune://theme-changed") continue;
    EXPECT_EQ(e["payload"], "light");
    EXPECT_EQ(e["answers"]["theme"], "light");
    EXPECT_EQ(e["answers"]["dark"], false);
  }
}

}  // namespace
}  // namespace zephrune::e2e
