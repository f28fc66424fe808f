// The GTK window and its WebKit webview, built from a window's options.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "platform/linux/glib_ptr.h"
#include "platform/platform.h"

namespace zephrune::platform::gtk {

/// A webview widget (floating, until a container takes it) and the content manager that runs
/// the page start-up scripts in it.
struct WebviewWidget {
  GtkWidget* webview = nullptr;
  GRefPtr<WebKitUserContentManager> content;
};

/// A webview in a web context of its own: its profile in the data folder (ephemeral without
/// one), the custom schemes of `options` (taken from it) bound to its label, the start-up
/// scripts, and the settings. Main thread only.
WebviewWidget build_webview(const WindowOptions& config, WebviewOptions& options);

/// A top-level window set up from `config`, with `icon`, holding `webview` in a box (where a
/// menu bar can go above it). Main thread only.
GtkWidget* build_window(const WindowOptions& config, const std::optional<IconPixels>& icon, GtkWidget* webview);

}  // namespace zephrune::platform::gtk
