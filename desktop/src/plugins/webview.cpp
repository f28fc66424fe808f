// The webview plug-in: the webviews and where they sit in their windows.
//
// | command          | arguments      | answer                                                   |
// |------------------|----------------|----------------------------------------------------------|
// | get_all_webviews | none           | [{label, windowLabel}]                                   |
// | webview_position | label?: string | {x, y}: the view's place in its window's content area    |
// | webview_size     | label?: string | {width, height}: the view's allocation                   |
//
// `label` names a webview (default: the calling one); an unknown one fails with "webview not
// found". Physical pixels.
#include "plugins/webview.h"

#include "channel/command_host.h"
#include "plugins/window.h"

namespace zephrune::plugins {

namespace {

constexpr char kWebviewNotFound[] = "webview not found";

class WebviewPlugin final : public app::Plugin {
 public:
  WebviewPlugin() : Plugin("webview") {
    add_command("get_all_webviews", channel::CommandKind::sync,
                [](const channel::Invoke& invoke) -> Result<channel::Json> {
                  channel::Json out = channel::Json::array();
                  for (const auto& [label, window_label] : invoke.host->webview_labels()) {
                    out.push_back({{"label", label}, {"windowLabel", window_label}});
                  }
                  return out;
                });
    add_view_query("webview_position",
                   [](const platform::WindowState& s) { return position_json(s.webview_position); });
    add_view_query("webview_size", [](const platform::WindowState& s) { return size_json(s.webview_size); });
  }

 private:
  void add_view_query(std::string name, channel::Json (*query)(const platform::WindowState&)) {
    add_command(std::move(name), channel::CommandKind::sync,
                [query](const channel::Invoke& invoke) -> Result<channel::Json> {
                  auto label = invoke.optional_string_arg("label");
                  if (!label) return label.error();
                  std::shared_ptr<platform::Window> window =
                      invoke.host->window_of_webview(label->value_or(invoke.webview_label));
                  if (!window) return Error{kWebviewNotFound};
                  return query(window->state());
                });
  }
};

}  // namespace

std::unique_ptr<app::Plugin> make_webview_plugin() { return std::make_unique<WebviewPlugin>(); }

}  // namespace zephrune::plugins
