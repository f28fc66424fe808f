// The interface the rest of the host sees of windows, webviews and the event loop.
// platform/linux implements it with GTK and WebKitGTK; tests use a fake.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/menu.h"
#include "util/result.h"
#include "util/scheme_request.h"

namespace zephrune::platform {

/// Hands an answer to the webview. May be called on any thread, at most once; the answer
/// reaches the webview on the main thread. Dropping it unanswered fails the request.
using Responder = std::function<void(util::SchemeResponse)>;

/// Answers a request on a custom scheme; called on the main thread.
using SchemeHandler = std::function<void(util::SchemeRequest, Responder)>;

/// An image as 8-bit RGBA rows, top to bottom.
struct IconPixels {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

/// One window's settings, applied when the window is made; members left at their defaults
/// keep the desktop's defaults.
struct WindowOptions {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  /// Whether the window is made at start-up.
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool maximized = false;
  bool fullscreen = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  std::optional<bool> devtools;  // unset: the developer tools stay off
  /// No profile on disk: the webview's storage lasts as long as the window.
  bool incognito = false;
  std::optional<std::string> data_directory;
  /// Files dropped on the window go to the shell, never to the webview.
  bool drag_drop_enabled = true;
};

/// A message that the page posted on the webview's script message channel.
struct ScriptMessage {
  std::string body;
  /// The address of the document committed in the webview when the message arrived (empty
  /// before the first commit); a load that has only started does not change it.
  std::string page_url;
};

/// Something that happened to a window, told to the page as the event `name` with `payload`.
struct WindowEvent {
  std::string name;
  nlohmann::ordered_json payload;
};

/// The names of the windows' own events. Sizes and positions are physical pixels.
namespace window_events {
inline constexpr char kFocused[] = "zephrune://focus";                   // null
inline constexpr char kBlurred[] = "zephrune://blur";                    // null
inline constexpr char kResized[] = "zephrune://resize";                  // {width, height}: the inner size
inline constexpr char kMoved[] = "zephrune://move";                      // {x, y}: the outer position
inline constexpr char kCloseRequested[] = "zephrune://close-requested";  // null; the window then closes
inline constexpr char kThemeChanged[] = "zephrune://theme-changed";      // "light" or "dark"
inline constexpr char kScaleChanged[] = "zephrune://scale-change";       // {scaleFactor, size: the inner size}
inline constexpr char kDragEnter[] = "zephrune://drag-enter";            // {paths, position}
inline constexpr char kDragOver[] = "zephrune://drag-over";              // {position}
inline constexpr char kDragDrop[] = "zephrune://drag-drop";              // {paths, position}
inline constexpr char kDragLeave[] = "zephrune://drag-leave";            // null
}  // namespace window_events

/// Answers one message of the message channel with the JSON text of a value, which settles the
/// page's post with that value. Main thread, at most once; a reply dropped unanswered settles
/// the post with no value.
using MessageReply = std::function<void(const std::string& json)>;

/// How to build one window's webview.
struct WebviewOptions {
  std::string label;
  std::string start_url;
  std::optional<std::string> data_directory;
  /// Run at the start of every document, in this order, before the page's own scripts.
  std::vector<std::string> init_scripts;
  /// Custom schemes: name -> handler.
  std::vector<std::pair<std::string, SchemeHandler>> schemes;
  /// Name of the script message channel, and its receiver (main thread).
  std::string message_channel;
  std::function<void(ScriptMessage, MessageReply)> on_message;
  /// The window's icon; none leaves the desktop's default.
  std::optional<IconPixels> icon;
  /// Receives the window's own events (main thread).
  std::function<void(WindowEvent)> on_window_event;
  /// GL compositing (a GPU), or painting on the CPU (software GL only).
  bool accelerated_compositing = true;
};

/// A size or a position, in physical pixels.
struct Size {
  int width = 0;
  int height = 0;
};
struct Position {
  int x = 0;
  int y = 0;
};

/// A display of the desktop; its geometry in physical pixels on the virtual screen.
struct Monitor {
  std::string name;
  Position position;
  Size size;
  Position work_area_position;
  Size work_area_size;
  double scale_factor = 1.0;
};

/// What the desktop says about a window at one moment.
struct WindowState {
  std::string title;
  double scale_factor = 1.0;
  Position inner_position;  // the content area's corner on the screen
  Size inner_size;          // the content area
  Position outer_position;  // with the frame that the window manager draws
  Size outer_size;
  Position webview_position;  // the webview's place inside the content area
  Size webview_size;
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = false;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = false;
  bool closable = false;
  bool visible = false;
  bool enabled = false;
  bool always_on_top = false;
};

/// One window with its webview. Every method must be called on the main thread.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  /// Runs a script in the current document.
  virtual void evaluate_script(std::string script) = 0;
  virtual void hide() = 0;
  /// Draws `menu` as the window's menu bar, in place of the one before; nullptr removes it.
  virtual void set_menu_bar(std::shared_ptr<MenuNode> /*menu*/,  // NOLINT(performance-unnecessary-value-param)
                            MenuActivation /*on_activate*/) {}   // NOLINT(performance-unnecessary-value-param)
  /// Shows `menu` as a pop-up menu at the pointer over the webview.
  virtual void popup_menu(std::shared_ptr<MenuNode> /*menu*/,  // NOLINT(performance-unnecessary-value-param)
                          MenuActivation /*on_activate*/) {}   // NOLINT(performance-unnecessary-value-param)

  virtual WindowState state() const = 0;
  /// The desktop's displays, the primary one, and the one that holds most of this window.
  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  virtual std::optional<Monitor> current_monitor() const = 0;
  /// The pointer on the virtual screen.
  virtual Position cursor_position() const = 0;
  /// Whether the webview shows the desktop's dark preference.
  virtual bool dark_theme() const = 0;
  /// Maximises a window that is not maximised, restores one that is; a window that cannot be
  /// resized stays as it is.
  virtual void toggle_maximize() = 0;
};

/// The event loop on the main thread and the windows that belong to it. Every method must be
/// called on the main thread, except quit() and post_to_main(), which any thread may call.
class EventLoop {
 public:
  virtual ~EventLoop() = default;

  /// Whether the system webview runtime was found when the loop was created.
  virtual bool webview_runtime_installed() const = 0;

  /// Creates a window with its webview and starts loading its start URL.
  virtual Result<std::shared_ptr<Window>> create_window(const WindowOptions& window, WebviewOptions options) = 0;

  /// Shows the blocking error dialog for a missing webview runtime; returns when it is closed.
  virtual void show_missing_runtime_dialog(std::string_view download_url) = 0;

  /// Runs the loop until quit(); answers the exit code. `on_ready` runs once, first;
  /// `on_window_destroyed` runs with a window's label once the person has closed it.
  virtual int run(std::function<void()> on_ready, std::function<void(const std::string&)> on_window_destroyed) = 0;

  /// Stops the loop with `exit_code`; any thread.
  virtual void quit(int exit_code) = 0;

  /// Runs `task` on the main thread; any thread. A task that never runs is still destroyed.
  virtual void post_to_main(std::function<void()> task) = 0;
};

}  // namespace zephrune::platform
