// The menu plug-in (`menu`): native menus held as resources of the calling webview.
#pragma once

#include <memory>
#include <string>

#include "app/plugin.h"

namespace zephrune::plugins {

/// The event that an activated menu item sends to the page.
inline constexpr char kMenuEvent[] = "zephrune://menu";

std::unique_ptr<app::Plugin> make_menu_plugin();

}  // namespace zephrune::plugins
