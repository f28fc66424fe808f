// The webview's drawing mode from the environment and the machine's GPU render nodes.
#include "app/rendering.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace zephrune::app {

namespace {

// Kernel drivers that offer a render node without a GPU behind it.
bool is_software_driver(std::string_view driver) { return driver == "vgem" || driver == "vkms"; }

// An empty name never counts. "unknown", used for an unreadable driver link, does count as a GPU.
bool is_gpu_driver(const std::string& driver) { return !driver.empty() && !is_software_driver(driver); }

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool is_truthy(const std::optional<std::string>& value) {
  // The match is exact and case-sensitive, so "TRUE" or "on" is not truthy.
  return value && (*value == "1" || *value == "true" || *value == "yes");
}

}  // namespace

bool choose_accelerated_compositing(const DisplayFacts& facts) {
  // The checks run in a fixed order: override, then the software request, then any GPU node. A
  // software request therefore beats a present GPU, and an unrecognised override such as "yes"
  // falls through.
  if (facts.override_value) {
    if (*facts.override_value == "1" || *facts.override_value == "on") return true;
    if (*facts.override_value == "0" || *facts.override_value == "off") return false;
  }
  if (facts.software_gl_requested) return false;
  for (const std::string& driver : facts.render_node_drivers) {
    if (is_gpu_driver(driver)) return true;
  }
  return false;
}

DisplayFacts probe_display_facts() {
  DisplayFacts facts;
  facts.override_value = environment(kCompositingVariable);
  const std::optional<std::string> gallium = environment("GALLIUM_DRIVER");
  const std::optional<std::string> loader = environment("MESA_LOADER_DRIVER_OVERRIDE");
  facts.software_gl_requested = is_truthy(environment("LIBGL_ALWAYS_SOFTWARE")) ||
                                (gallium && (*gallium == "llvmpipe" || *gallium == "softpipe")) ||
                                (loader && (*loader == "swrast" || *loader == "kms_swrast"));
  std::error_code error;
  // The error_code overloads never throw. A missing /sys/class/drm leaves the list empty, which
  // means no compositing.
  std::filesystem::directory_iterator entry("/sys/class/drm", error);
  // Iteration stops at the first error, keeping the drivers found so far.
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    // Only render nodes count; card* and connector entries are skipped.
    if (!entry->path().filename().string().starts_with("renderD")) continue;
    std::error_code link_error;
    const std::filesystem::path driver = std::filesystem::read_symlink(entry->path() / "device" / "driver", link_error);
    // A render node whose driver cannot be read still stands for a device: count it as one.
    facts.render_node_drivers.push_back(link_error ? std::string("unknown") : driver.filename().string());
  }
  return facts;
}

bool accelerated_compositing_for_this_run() {
  // The function-local static is computed once, with thread-safe initialisation. Later changes to
  // the environment or devices are ignored for this run.
  static const bool accelerated = choose_accelerated_compositing(probe_display_facts());
  return accelerated;
}

}  // namespace zephrune::app
