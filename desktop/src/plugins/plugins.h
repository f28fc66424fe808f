// The plug-ins that the main routine registers and the shell's own core plug-ins.
#pragma once

#include <memory>
#include <vector>

#include "app/plugin.h"
#include "platform/image.h"
#include "platform/shell.h"

namespace zephrune::plugins {

/// The link opener (`opener`): opens addresses within its URL scope with the default handler.
std::unique_ptr<app::Plugin> make_opener_plugin(std::shared_ptr<platform::Shell> shell);

/// The process plug-in (`process`): relaunch and exit.
std::unique_ptr<app::Plugin> make_process_plugin();

/// The shell's core plug-ins in attach order: path, event, window, webview, app, resources,
/// image, menu. `decode_image` is the platform's image decoder.
std::vector<std::unique_ptr<app::Plugin>> make_core_plugins(platform::ImageDecoder decode_image);

}  // namespace zephrune::plugins
