// Helpers for driving the real program under X: windows, pixels and input.
#pragma once

#include <X11/Xlib.h>

#include "e2e/process.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zephrune::e2e {

using namespace std::chrono_literals;

/// A connection to the X display of the tests.
class Display {
 public:
  Display();
  ~Display();
  ::Display* get() const { return m_display; }

  /// The first mapped top-level window (of any client) whose title is `title` and that
  /// belongs to `pid` when pid > 0; waits up to `timeout`.
  std::optional<Window> find_window(const std::string& title, int pid, std::chrono::milliseconds timeout);
  /// The process that owns the window (_NET_WM_PID), or 0.
  int window_pid(Window window);
  /// How many mapped windows belong to `pid`.
  int count_windows(int pid);
  /// Whether any window titled `title` belongs to `pid`.
  bool has_window(const std::string& title, int pid);

  struct Geometry {
    int width = 0;
    int height = 0;
  };
  Geometry geometry(Window window);
  /// The minimum size the window asks for (WM_NORMAL_HINTS), or nullopt.
  std::optional<Geometry> min_size(Window window);

  /// The colour at (x, y) of the window, as 0xRRGGBB.
  std::uint32_t pixel(Window window, int x, int y);
  /// The colours of the rectangle at (x, y), row by row, as 0xRRGGBB; empty when it cannot be read.
  std::vector<std::uint32_t> pixels(Window window, int x, int y, int width, int height);
  /// How many pixels of the rectangle at (x, y) differ from `rgb` by at most `tolerance` in
  /// each channel.
  int count_colour(Window window, int x, int y, int width, int height, std::uint32_t rgb, int tolerance = 0);
  /// Waits until the pixel at (x, y) equals `rgb`; answers whether it did.
  bool wait_for_pixel(Window window, int x, int y, std::uint32_t rgb, std::chrono::milliseconds timeout);

  /// Saves the window's current picture as a PNG file (kept with the test's logs).
  bool save_png(Window window, const std::filesystem::path& path);

  /// Drags the files `uris` (a text/uri-list) over (x, y) of the window, as a file manager
  /// would, handing their list over whenever the window asks. Answers whether the window would
  /// take the drop (nullopt when it never answers). With `drop`, an accepted drag is dropped and
  /// the window's finish awaited; otherwise the drag leaves.
  std::optional<bool> drag_files(Window window, int x, int y, const std::string& uris, bool drop);

  /// Asks the window to close, as a window manager's close button does.
  void close(Window window);
  // Input is sent and not awaited: a test waits for what the window or page makes of it.

  /// Clicks `button` (1 left, 2 middle) at (x, y) of the window while holding the keys named
  /// in `modifiers` ("Control_L", "Alt_L", ...).
  void click(Window window, int x, int y, unsigned button = 1, const std::vector<std::string>& modifiers = {});
  /// Types text (printable ASCII) into the focused element.
  void type(const std::string& text);
  /// Presses a key by its X name ("Return", "Tab", "Escape").
  void key(const std::string& name);
  /// Raises the window and gives it the keyboard focus; answers whether the X server has given
  /// it. A program sees that before any later input, but a webview's page may see it later.
  bool focus(Window window);

 private:
  ::Display* m_display = nullptr;
};

}  // namespace zephrune::e2e

namespace zephrune::e2e {

/// A stand-in default browser and mail handler for the test user: XDG folders whose
/// mimeapps.list sends http, https, mailto and tel to a script that records each address.
class StandInHandler {
 public:
  explicit StandInHandler(const std::filesystem::path& root);
  /// The environment entries that make the program use these folders.
  std::vector<std::string> env() const;
  /// The addresses handed over so far, one per line.
  std::vector<std::string> opened() const;

 private:
  std::filesystem::path m_root;
};

}  // namespace zephrune::e2e
