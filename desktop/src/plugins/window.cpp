// The window plug-in: what the desktop says about the windows, and the drag regions' maximise
// toggle.
//
// Every command takes an optional `label: string` (default: the calling window); a label that
// names no window fails with "window not found". Sizes and positions are physical pixels.
//
// | command                  | arguments (besides label) | answer                                    |
// |--------------------------|---------------------------|-------------------------------------------|
// | get_all_windows          | none                      | [string]: every window's label            |
// | scale_factor             |                           | number                                    |
// | inner_position           |                           | {x, y}: the content area on the screen    |
// | outer_position           |                           | {x, y}: with the window manager's frame   |
// | inner_size               |                           | {width, height}: the content area         |
// | outer_size               |                           | {width, height}: with the frame           |
// | is_fullscreen ... is_always_on_top (13 queries)      || boolean                                   |
// | title                    |                           | string                                    |
// | theme                    |                           | "light" or "dark"                         |
// | current_monitor          |                           | monitor, or null                          |
// | primary_monitor          |                           | monitor, or null                          |
// | monitor_from_point       | x: number, y: number      | the monitor holding that point, or null   |
// | available_monitors       |                           | [monitor]                                 |
// | cursor_position          |                           | {x, y}: the pointer on the screen         |
// | internal_toggle_maximize |                           | null                                      |
//
// A monitor is {name, position: {x, y}, size: {width, height}, workArea: {position, size},
// scaleFactor}.
#include "plugins/window.h"

#include "app/page_scripts.h"
#include "channel/command_host.h"

namespace zephrune::plugins {

channel::Json position_json(const platform::Position& position) { return {{"x", position.x}, {"y", position.y}}; }

channel::Json size_json(const platform::Size& size) { return {{"width", size.width}, {"height", size.height}}; }

channel::Json monitor_json(const std::optional<platform::Monitor>& monitor) {
  if (!monitor) return nullptr;
  return {{"name", monitor->name},
          {"position", position_json(monitor->position)},
          {"size", size_json(monitor->size)},
          {"workArea",
           {{"position", position_json(monitor->work_area_position)}, {"size", size_json(monitor->work_area_size)}}},
          {"scaleFactor", monitor->scale_factor}};
}

std::optional<platform::Monitor> monitor_at(const std::vector<platform::Monitor>& monitors, double x, double y) {
  for (const platform::Monitor& monitor : monitors) {
    const bool across = x >= monitor.position.x && x < monitor.position.x + monitor.size.width;
    const bool down = y >= monitor.position.y && y < monitor.position.y + monitor.size.height;
    if (across && down) return monitor;
  }
  return std::nullopt;
}

namespace {

constexpr char kWindowNotFound[] = "window not found";

using StateQuery = channel::Json (*)(const platform::WindowState&);

struct NamedQuery {
  const char* command;
  StateQuery query;
};

// The queries answered from one look at the window's state.
constexpr NamedQuery kStateQueries[] = {
    {"scale_factor", [](const platform::WindowState& s) { return channel::Json(s.scale_factor); }},
    {"inner_position", [](const platform::WindowState& s) { return position_json(s.inner_position); }},
    {"outer_position", [](const platform::WindowState& s) { return position_json(s.outer_position); }},
    {"inner_size", [](const platform::WindowState& s) { return size_json(s.inner_size); }},
    {"outer_size", [](const platform::WindowState& s) { return size_json(s.outer_size); }},
    {"is_fullscreen", [](const platform::WindowState& s) { return channel::Json(s.fullscreen); }},
    {"is_minimized", [](const platform::WindowState& s) { return channel::Json(s.minimized); }},
    {"is_maximized", [](const platform::WindowState& s) { return channel::Json(s.maximized); }},
    {"is_focused", [](const platform::WindowState& s) { return channel::Json(s.focused); }},
    {"is_decorated", [](const platform::WindowState& s) { return channel::Json(s.decorated); }},
    {"is_resizable", [](const platform::WindowState& s) { return channel::Json(s.resizable); }},
    {"is_maximizable", [](const platform::WindowState& s) { return channel::Json(s.maximizable); }},
    {"is_minimizable", [](const platform::WindowState& s) { return channel::Json(s.minimizable); }},
    {"is_closable", [](const platform::WindowState& s) { return channel::Json(s.closable); }},
    {"is_visible", [](const platform::WindowState& s) { return channel::Json(s.visible); }},
    {"is_enabled", [](const platform::WindowState& s) { return channel::Json(s.enabled); }},
    {"is_always_on_top", [](const platform::WindowState& s) { return channel::Json(s.always_on_top); }},
    {"title", [](const platform::WindowState& s) { return channel::Json(s.title); }},
};

// The window that the call names by `label`, else the calling window.
Result<std::shared_ptr<platform::Window>> target_window(const channel::Invoke& invoke) {
  auto label = invoke.optional_string_arg("label");
  if (!label) return label.error();
  std::shared_ptr<platform::Window> window = invoke.host->window(label->value_or(invoke.window_label));
  if (!window) return Error{kWindowNotFound};
  return window;
}

using WindowQuery = std::function<channel::Json(platform::Window&)>;

class WindowPlugin final : public app::Plugin {
 public:
  WindowPlugin() : Plugin("window") {
    add_command("get_all_windows", channel::CommandKind::sync,
                [](const channel::Invoke& invoke) -> Result<channel::Json> { return invoke.host->window_labels(); });
    for (const NamedQuery& named : kStateQueries) {
      add_query(named.command, [query = named.query](platform::Window& w) { return query(w.state()); });
    }
    add_query("theme", [](platform::Window& w) { return channel::Json(w.dark_theme() ? "dark" : "light"); });
    add_query("current_monitor", [](platform::Window& w) { return monitor_json(w.current_monitor()); });
    add_query("primary_monitor", [](platform::Window& w) { return monitor_json(w.primary_monitor()); });
    add_query("available_monitors", [](platform::Window& w) {
      channel::Json out = channel::Json::array();
      for (const platform::Monitor& monitor : w.monitors()) out.push_back(monitor_json(monitor));
      return out;
    });
    add_query("cursor_position", [](platform::Window& w) { return position_json(w.cursor_position()); });
    add_query("internal_toggle_maximize", [](platform::Window& w) {
      w.toggle_maximize();
      return channel::Json(nullptr);
    });
    add_command("monitor_from_point", channel::CommandKind::sync,
                [](const channel::Invoke& invoke) -> Result<channel::Json> {
                  double point[2] = {0, 0};
                  for (int i = 0; i < 2; ++i) {
                    const char* key = i == 0 ? "x" : "y";
                    auto value = invoke.required_arg(key);
                    if (!value) return value.error();
                    if (!value->is_number()) return invoke.invalid_arg(key, channel::unexpected_type(*value, "f64"));
                    point[i] = value->get<double>();
                  }
                  auto window = target_window(invoke);
                  if (!window) return window.error();
                  return monitor_json(monitor_at((*window)->monitors(), point[0], point[1]));
                });
  }

  std::optional<std::string> page_script() const override {
    return app::scripts::wrap_plugin_script(app::scripts::kWindowDrag);
  }

 private:
  void add_query(std::string name, WindowQuery query) {
    add_command(std::move(name), channel::CommandKind::sync,
                [query = std::move(query)](const channel::Invoke& invoke) -> Result<channel::Json> {
                  auto window = target_window(invoke);
                  if (!window) return window.error();
                  return query(**window);
                });
  }
};

}  // namespace

std::unique_ptr<app::Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace zephrune::plugins
