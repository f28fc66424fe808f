// The window and webview plug-ins over a fake window: labels, the JSON forms, and failures.
#include "plugins/window.h"

#include <gtest/gtest.h>

#include "test_app.h"

namespace zephrune::plugins {
namespace {

// A monitor's area includes its left and top edges but not its right and bottom ones: (1919.5,
// 1079) lies on left, (1920, 0) on right, and (100, 1080) on neither, because left's height of
// 1080 ends just before y = 1080. Right spans x from 1920 up to but not including 4480 and starts
// at y = -200, so (3000, -200) is inside and (4480, 0) is not.
TEST(MonitorAt, FindsTheMonitorWhoseAreaHoldsThePoint) {
  const std::vector<platform::Monitor> monitors = {{"left", {0, 0}, {1920, 1080}, {}, {}, 1.0},
                                                   {"right", {1920, -200}, {2560, 1440}, {}, {}, 2.0}};
  struct Case {
    double x, y;
    std::optional<std::string> name;
  };
  for (const Case& c : std::vector<Case>{{0, 0, "left"},
                                         {1919.5, 1079, "left"},
                                         {1920, 0, "right"},
                                         {3000, -200, "right"},
                                         {100, 1080, std::nullopt},
                                         {-1, 5, std::nullopt},
                                         {4480, 0, std::nullopt}}) {
    const auto found = monitor_at(monitors, c.x, c.y);
    // Both sides are compared as optional names, so a miss and a wrong monitor both print the
    // point.
    EXPECT_EQ(found ? std::optional<std::string>(found->name) : std::nullopt, c.name) << c.x << "," << c.y;
  }
}

TEST(WindowPluginCommands, AnswerFromTheWindowByLabelAndFailForAnUnknownOne) {
  auto test = testing::make_test_app();
  ASSERT_TRUE(test.app);
  test.loop->script = [&](testing::FakeEventLoop& loop) {
    // A reference to the fake window lets the test change its state, as with dark below, between
    // calls.
    auto& window = *loop.windows.at("main");
    const auto call = [&](const std::string& command, channel::Json payload = channel::Json::object()) {
      return testing::call_command(test, command, std::move(payload));
    };
    // The one screen of the fake loop, in the JSON form that primary_monitor gives and that
    // available_monitors gives as its only element.
    const channel::Json monitor = {
        {"name", "Screen"},
        {"position", {{"x", 0}, {"y", 0}}},
        {"size", {{"width", 1600}, {"height", 1200}}},
        {"workArea", {{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 1600}, {"height", 1170}}}}},
        {"scaleFactor", 1.0}};
    // None of these calls sends a label, and each answers from the window or webview "main", the
    // same as the explicit label below.
    const std::vector<std::pair<std::string, channel::Json>> answers = {
        {"plugin:window|get_all_windows", {"main"}},
        {"plugin:window|inner_size", {{"width", 1100}, {"height", 760}}},
        {"plugin:window|outer_position", {{"x", 10}, {"y", 20}}},
        {"plugin:window|title", "Zephrune"},
        {"plugin:window|is_focused", true},
        {"plugin:window|is_fullscreen", false},
        {"plugin:window|theme", "light"},
        {"plugin:window|primary_monitor", monitor},
        {"plugin:window|available_monitors", channel::Json::array({monitor})},
        {"plugin:window|cursor_position", {{"x", 5}, {"y", 6}}},
        {"plugin:webview|get_all_webviews", {{{"label", "main"}, {"windowLabel", "main"}}}},
        {"plugin:webview|webview_size", {{"width", 1100}, {"height", 760}}},
        {"plugin:webview|webview_position", {{"x", 0}, {"y", 0}}},
    };
    for (const auto& [command, answer] : answers) {
      const auto outcome = call(command);
      EXPECT_TRUE(outcome.ok) << command << ": " << outcome.value;
      EXPECT_EQ(outcome.value, answer) << command;
    }
    EXPECT_EQ(call("plugin:window|title", {{"label", "main"}}).value, "Zephrune");
    // monitor_from_point keeps the same edge rule: 1599.5 lies inside a 1600-wide screen and 1600
    // does not, which yields null.
    EXPECT_EQ(call("plugin:window|monitor_from_point", {{"x", 1599.5}, {"y", 0}}).value, monitor);
    EXPECT_EQ(call("plugin:window|monitor_from_point", {{"x", 1600}, {"y", 0}}).value, nullptr);

    // theme follows the window's current state, and internal_toggle_maximize answers null while
    // flipping what is_maximized reports.
    window.dark = true;
    EXPECT_EQ(call("plugin:window|theme").value, "dark");
    EXPECT_EQ(call("plugin:window|internal_toggle_maximize").value, nullptr);
    EXPECT_EQ(call("plugin:window|is_maximized").value, true);

    // An unknown label fails with "window not found" or "webview not found". Wrong types are not
    // converted: the string "1" is refused where a number is expected, and the text names the
    // expected type as f64.
    const std::vector<std::pair<std::pair<std::string, channel::Json>, std::string>> failures = {
        {{"plugin:window|title", {{"label", "other"}}}, "window not found"},
        {{"plugin:window|title", {{"label", 1}}},
         "invalid args `label` for command `title`: invalid type: integer `1`, expected a string"},
        {{"plugin:window|monitor_from_point", {{"x", 1}}}, "command monitor_from_point missing required key y"},
        {{"plugin:window|monitor_from_point", {{"x", "1"}, {"y", 1}}},
         "invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", expected f64"},
        {{"plugin:webview|webview_size", {{"label", "other"}}}, "webview not found"},
    };
    for (const auto& [call_args, text] : failures) {
      const auto outcome = call(call_args.first, call_args.second);
      EXPECT_FALSE(outcome.ok) << call_args.first;
      EXPECT_EQ(outcome.value, text) << call_args.first;
    }
    loop.close_window("main");
  };
  test.app->run();
}

}  // namespace
}  // namespace zephrune::plugins
