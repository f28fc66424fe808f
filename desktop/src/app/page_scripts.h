// The page start-up scripts, embedded from desktop/scripts/ when the program is built.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zephrune::app::scripts {

extern const std::string_view kIpc;
extern const std::string_view kInternals;
extern const std::string_view kBridge;
extern const std::string_view kLabels;
extern const std::string_view kCore;
extern const std::string_view kOpenerClick;
extern const std::string_view kPath;
extern const std::string_view kEvent;
extern const std::string_view kWindowDrag;
extern const std::string_view kApiCore;
extern const std::string_view kApiOpener;
extern const std::string_view kApiProcess;
extern const std::string_view kApiUpdater;

/// Replaces each placeholder with its value written as a JSON string literal.
std::string render(std::string_view script, const std::vector<std::pair<std::string_view, std::string_view>>& values);

/// Wraps a plug-in's script in a function expression that is called at once.
std::string wrap_plugin_script(std::string_view script);

}  // namespace zephrune::app::scripts
