// The plug-ins that the main routine registers and the shell's own core plug-ins.
#pragma once

#include <memory>
#include <vector>

#include "app/plugin.h"

namespace zephrune::plugins {

/// The link opener (`opener`): opens links marked for a new window outside the window.
std::unique_ptr<app::Plugin> make_opener_plugin();

/// The updater (`updater`): reads its settings from the configuration when it is set up.
std::unique_ptr<app::Plugin> make_updater_plugin();

/// The process plug-in (`process`): relaunch and exit.
std::unique_ptr<app::Plugin> make_process_plugin();

/// The shell's core plug-ins in attach order: path, event, window, webview, app, resources,
/// image, menu.
std::vector<std::unique_ptr<app::Plugin>> make_core_plugins();

/// The channel plug-in, which streams data to the page.
std::unique_ptr<app::Plugin> make_channel_plugin();

}  // namespace zephrune::plugins
