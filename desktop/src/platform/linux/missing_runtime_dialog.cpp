// The missing-runtime dialog: its text with the download link, and the link's hand-off.
#include "platform/linux/missing_runtime_dialog.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/linux/glib_ptr.h"
#include "platform/linux/webkit_environment.h"
#include "util/main_thread.h"

namespace zephrune::platform::gtk {

namespace {

// Returning TRUE marks the link as handled, so GTK's own handler does not open it a second time;
// the launch context leaves out the variables this process set only for itself.
gboolean on_dialog_link(GtkLabel*, const char* uri, gpointer) {
  // The dialog stays open: the link only hands the address to the default browser.
  g_app_info_launch_default_for_uri(uri, launch_context_for_others().get(), nullptr);
  return TRUE;
}

void follow_links(GtkWidget* child, gpointer) {
  if (GTK_IS_LABEL(child)) g_signal_connect(child, "activate-link", G_CALLBACK(&on_dialog_link), nullptr);
}

}  // namespace

void show_missing_runtime_dialog(std::string_view download_url) {
  util::assert_main_thread();
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), "Error");
  const std::string url(download_url);
  // Escaped once and used both as the href and as the visible text, so a quote or ampersand in the
  // address (a&b becomes a&amp;b) cannot break the markup.
  const GCharPtr escaped(g_markup_escape_text(url.c_str(), -1));
  const std::string markup =
      std::string("Could not find the WebKitGTK Runtime.\n\nMake sure it is installed or download it from <a href=\"") +
      escaped.get() + "\">" + escaped.get() +
      "</a>\n\nYou may have it installed on another user account, but it is not available for this one.\n";
  gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), markup.c_str());
  // This runs after the markup is set, because the labels that show it live in the message area;
  // each label found there gets the link handler.
  gtk_container_foreach(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), &follow_links,
                        nullptr);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace zephrune::platform::gtk
