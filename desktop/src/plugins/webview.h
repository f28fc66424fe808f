// The webview plug-in.
#pragma once

#include <memory>

#include "app/plugin.h"

namespace zephrune::plugins {

/// The webview plug-in (`webview`): the webviews and their place in their windows.
std::unique_ptr<app::Plugin> make_webview_plugin();

}  // namespace zephrune::plugins
