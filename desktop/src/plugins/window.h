// The window plug-in, and the JSON forms of sizes, positions and monitors.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/plugin.h"
#include "channel/command.h"
#include "platform/platform.h"

namespace zephrune::plugins {

/// {x, y} and {width, height}.
channel::Json position_json(const platform::Position& position);
channel::Json size_json(const platform::Size& size);
/// {name, position, size, workArea: {position, size}, scaleFactor}, or null.
channel::Json monitor_json(const std::optional<platform::Monitor>& monitor);

/// The monitor whose area holds the point (physical pixels), or none.
std::optional<platform::Monitor> monitor_at(const std::vector<platform::Monitor>& monitors, double x, double y);

/// The window plug-in (`window`): the windows' state, monitors and pointer, and the drag regions.
std::unique_ptr<app::Plugin> make_window_plugin();

}  // namespace zephrune::plugins
