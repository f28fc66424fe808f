// The updater plug-in: its settings from the configuration, the check, download and install.
#pragma once

#include <memory>

#include "app/plugin.h"

namespace zephrune::updater {

std::unique_ptr<app::Plugin> make_updater_plugin();

}  // namespace zephrune::updater
