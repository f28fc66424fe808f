// What the webview library and GTK read from the environment, set for this process only.
#pragma once

#include <gio/gio.h>

#include "platform/linux/glib_ptr.h"

namespace zephrune::platform::gtk {

/// The variable with which the webview library paints without compositing.
inline constexpr char kDisableCompositingVariable[] = "WEBKIT_DISABLE_COMPOSITING_MODE";

/// The variable with which GTK does without GL.
inline constexpr char kGtkGlVariable[] = "GDK_GL";

/// Tells the webview library, before it starts, not to composite when `accelerated` is false
/// (unless the variable is set already). The window's settings say the same; the variable also
/// spares the library the GL check that otherwise holds back the start of its web and network
/// processes until the window is on screen. GTK is told to do without GL as well (unless its
/// variable is set already), which spares it loading Mesa when it opens the display. It changes
/// the environment, so the program calls it before any other thread starts.
void choose_webview_compositing(bool accelerated);

/// Whether GTK looks for GL when it opens the display: unless its variable says "disable".
bool gtk_looks_for_gl();

/// A launch context for the programs this one opens, without what choose_webview_compositing()
/// added: another webview or GTK program (a browser, a help viewer) makes its own choice.
GRefPtr<GAppLaunchContext> launch_context_for_others();

/// The environment for a program this one starts, as launch_context_for_others().
GStrvPtr environment_for_others();

}  // namespace zephrune::platform::gtk
