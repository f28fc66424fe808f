// The error dialog shown when the webview library cannot be found.
#pragma once

#include <string_view>

namespace zephrune::platform::gtk {

/// Shows the modal dialog that says the webview runtime is missing, with a link to
/// `download_url` that opens in the default browser; returns when the dialog is closed. Main
/// thread only.
void show_missing_runtime_dialog(std::string_view download_url);

}  // namespace zephrune::platform::gtk
