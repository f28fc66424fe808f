// How the webview draws: GL compositing on a GPU, or painting on the CPU where GL is only a
// software renderer, with an environment override both ways.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zephrune::app {

/// The environment variable that overrides the choice: "1" or "on" composites with GL,
/// "0" or "off" paints on the CPU; anything else leaves the choice to the display.
inline constexpr char kCompositingVariable[] = "ZEPHRUNE_COMPOSITING";

/// What the machine offers for drawing, as far as the choice needs it.
struct DisplayFacts {
  /// The override's value, when the variable is set.
  std::optional<std::string> override_value;
  /// The kernel driver of each GPU render node (/dev/dri/renderD*); none without a render node.
  std::vector<std::string> render_node_drivers;
  /// Whether the GL library was told to render in software (Mesa's LIBGL_ALWAYS_SOFTWARE and
  /// friends).
  bool software_gl_requested = false;
};

/// Whether the webview composites with GL. A software GL renderer composites slower than the
/// CPU paints, and holds far more memory, so only a real GPU gets compositing.
bool choose_accelerated_compositing(const DisplayFacts& facts);

/// Reads the facts from the environment and /sys/class/drm.
DisplayFacts probe_display_facts();

/// The choice for this run, made from probe_display_facts() at the first call and kept, so that
/// the start-up (which tells the webview library before it loads) and the window agree.
bool accelerated_compositing_for_this_run();

}  // namespace zephrune::app
