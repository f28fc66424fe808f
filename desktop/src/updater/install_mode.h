// How an installer runs: with its basic interface, quietly, or passively with progress only.
#pragma once

namespace zephrune::updater {

enum class InstallMode { basic_ui, quiet, passive };

}  // namespace zephrune::updater
