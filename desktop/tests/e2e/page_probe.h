// What the page of a fixture build has seen, read from its probe's reports (fixture/probe.js),
// and input that waits for the page to see each step before the next.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace zephrune::e2e {

/// A rectangle in the webview's pixels.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class PageProbe {
 public:
  PageProbe(Display& display, Window window, const Process& app) : m_display(display), m_window(window), m_app(app) {}

  /// Every report so far, in order.
  std::vector<nlohmann::json> reports() const {
    std::vector<nlohmann::json> out;
    std::istringstream text(m_app.stdout_text());
    for (std::string line; std::getline(text, line);) {
      if (line.starts_with("page ")) out.push_back(nlohmann::json::parse(line.substr(5), nullptr, false));
    }
    return out;
  }

  /// The last report that holds `key`, or an empty object.
  nlohmann::json last(const std::string& key) const {
    nlohmann::json found = nlohmann::json::object();
    for (const auto& report : reports()) {
      if (report.is_object() && report.contains(key)) found = report;
    }
    return found;
  }

  /// The element's place once the page has laid it out with a size; nullopt when it never has.
  std::optional<Rect> rect(const std::string& id, std::chrono::milliseconds timeout = kTimeout) const {
    std::optional<Rect> found;
    eventually(
        [&] {
          const nlohmann::json places = last("layout").value("layout", nlohmann::json::object());
          if (!places.contains(id) || places[id]["width"] == 0 || places[id]["height"] == 0) return false;
          const auto& p = places[id];
          found = Rect{p["x"].get<int>(), p["y"].get<int>(), p["width"].get<int>(), p["height"].get<int>()};
          return true;
        },
        timeout);
    return found;
  }

  /// Gives the window the keyboard focus and waits until the page has it.
  bool focus() {
    if (!m_display.focus(m_window)) return false;
    return eventually([&] { return last("focused").value("focused", false); }, kTimeout);
  }
  bool wait_active(const std::string& name) const {
    return eventually([&] { return last("active").value("active", nlohmann::json()) == name; }, kTimeout);
  }
  bool wait_value(const std::string& field, const std::string& value) const {
    return eventually(
        [&] {
          const nlohmann::json report = last("value");
          return report.value("field", "") == field && report.value("value", "") == value;
        },
        kTimeout);
  }
  bool wait_toggled(const std::string& name, bool open) const {
    return eventually(
        [&] {
          const nlohmann::json report = last("toggled");
          return report.value("toggled", "") == name && report.value("open", !open) == open;
        },
        kTimeout);
  }

  /// How many clicks the page has reported.
  std::size_t click_count() const {
    std::size_t count = 0;
    for (const auto& report : reports()) count += report.contains("click") ? 1 : 0;
    return count;
  }

  /// Clicks the middle of the element `id` and waits until the page has seen the click there.
  bool click(const std::string& id, unsigned button = 1, const std::vector<std::string>& modifiers = {}) {
    const std::optional<Rect> place = rect(id);
    if (!place) return false;
    const std::size_t before = click_count();
    m_display.click(m_window, place->x + place->width / 2, place->y + place->height / 2, button, modifiers);
    return eventually([&] { return click_count() > before && last("click").value("click", "") == id; }, kTimeout);
  }

  /// Clicks the field `id`, waits until it has the focus, types `text` and waits until the field
  /// holds it.
  bool type_into(const std::string& id, const std::string& text) {
    if (!click(id) || !wait_active(id)) return false;
    m_display.type(text);
    return wait_value(id, text);
  }

  /// The reports so far, for a failure's message.
  std::string summary() const {
    std::string out;
    for (const auto& report : reports()) out += report.dump() + "\n";
    return out;
  }

  static constexpr std::chrono::milliseconds kTimeout = 20s;

 private:
  Display& m_display;
  Window m_window;
  const Process& m_app;
};

/// Waits for the fixture page in the app's window, then types `scenario` into its report field,
/// which starts that scenario. The window, or nullopt with what went wrong in `failure`.
inline std::optional<Window> start_fixture_scenario(Display& display, const Process& app, const std::string& scenario,
                                                    std::string& failure) {
  const auto window = display.find_window("Zephrune", app.pid(), 20s);
  if (!window) {
    failure = "no window: " + app.stderr_text();
    return std::nullopt;
  }
  if (!display.wait_for_pixel(*window, 700, 700, 0xff0000, 20s)) {
    failure = "the fixture page did not show: " + app.stderr_text();
    return std::nullopt;
  }
  PageProbe page(display, *window, app);
  if (!page.focus() || !page.type_into("report", scenario)) {
    failure = "the page did not take the scenario: " + page.summary();
    return std::nullopt;
  }
  display.key("Return");
  return window;
}

}  // namespace zephrune::e2e
