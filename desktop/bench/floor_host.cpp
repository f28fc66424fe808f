// The floor that the program's start-up and round trips are measured against: a bare WebKitGTK
// window with nothing of the program in it.
//
//   floor-host [--cpu]                  shows the program's own page (src/, compiled in) on the
//                                       asset scheme, in a 1100x760 window, until it is closed
//   floor-host [--cpu] --round-trips N  times N calls page -> host -> page on each transport of
//                                       the bare webview, prints one line per transport, exits
//
// --cpu paints the way the program paints where GL could only be a software renderer: the
// settings' hardware-acceleration policy "never", and WEBKIT_DISABLE_COMPOSITING_MODE=1 (unless
// it is set already). Without it, the webview composites with GL, as the program does on a GPU.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// Each file is compiled in as NAME .. NAME_end by the assembler, so the host reads nothing at start.
#define ZEPHRUNE_EMBED(name, path)                                                                              \
  __asm__(".pushsection .rodata\n.balign 16\n.globl " #name "\n" #name ":\n.incbin \"" path "\"\n.globl " #name \
          "_end\n" #name "_end:\n.popsection\n");                                                               \
  extern "C" const char name[], name##_end[]

ZEPHRUNE_EMBED(page_index_html, ZEPHRUNE_PAGE_DIR "/index.html");
ZEPHRUNE_EMBED(page_styles_css, ZEPHRUNE_PAGE_DIR "/styles.css");
ZEPHRUNE_EMBED(page_app_js, ZEPHRUNE_PAGE_DIR "/app.js");
ZEPHRUNE_EMBED(page_api_js, ZEPHRUNE_PAGE_DIR "/api.js");
ZEPHRUNE_EMBED(page_updater_js, ZEPHRUNE_PAGE_DIR "/updater.js");
ZEPHRUNE_EMBED(round_trips_html, ZEPHRUNE_BENCH_DIR "/round_trips.html");
ZEPHRUNE_EMBED(round_trips_js, ZEPHRUNE_BENCH_DIR "/round_trips.js");
ZEPHRUNE_EMBED(timing_js, ZEPHRUNE_TIMING_JS);

namespace {

struct Asset {
  const char* path;
  const char* type;
  const char* start;
  const char* end;
};

const Asset kPage[] = {
    {"/index.html", "text/html", page_index_html, page_index_html_end},
    {"/styles.css", "text/css", page_styles_css, page_styles_css_end},
    {"/app.js", "text/javascript", page_app_js, page_app_js_end},
    {"/api.js", "text/javascript", page_api_js, page_api_js_end},
    {"/updater.js", "text/javascript", page_updater_js, page_updater_js_end},
};
const Asset kRoundTrips[] = {
    {"/index.html", "text/html", round_trips_html, round_trips_html_end},
    {"/round_trips.js", "text/javascript", round_trips_js, round_trips_js_end},
    {"/timing.js", "text/javascript", timing_js, timing_js_end},
};

constexpr const char* kScheme = ZEPHRUNE_ASSET_SCHEME;
// The second scheme of the round trips, called from the page's origin as the program's command
// channel is.
constexpr const char* kIpcScheme = "ipc";

struct Host {
  bool round_trips = false;
  unsigned preflights = 0;
  unsigned cross_scheme_posts = 0;
};

void finish(WebKitURISchemeRequest* request, GBytes* body, const char* type, SoupMessageHeaders* headers) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_content_type(response, type);
  if (headers != nullptr) webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

GBytes* read_body(WebKitURISchemeRequest* request) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) return g_bytes_new(nullptr, 0);
  GByteArray* text = g_byte_array_new();
  char buffer[16384];
  gssize n = 0;
  while ((n = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr)) > 0) {
    g_byte_array_append(text, reinterpret_cast<const guint8*>(buffer), static_cast<guint>(n));
  }
  g_object_unref(body);
  return g_byte_array_free_to_bytes(text);
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  const auto* host = static_cast<const Host*>(data);
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (host->round_trips && path == "/echo") {
    finish(request, read_body(request), "application/json", nullptr);
    return;
  }
  const auto* first = host->round_trips ? std::begin(kRoundTrips) : std::begin(kPage);
  const auto* last = host->round_trips ? std::end(kRoundTrips) : std::end(kPage);
  for (const auto* asset = first; asset != last; ++asset) {
    if (path != asset->path) continue;
    finish(request, g_bytes_new_static(asset->start, static_cast<gsize>(asset->end - asset->start)), asset->type,
           nullptr);
    return;
  }
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file: %s", path.data());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers a cross-scheme call from the page's origin the way a command channel must. The response
// takes over the headers.
void serve_ipc(WebKitURISchemeRequest* request, gpointer data) {
  auto* host = static_cast<Host*>(data);
  const std::string origin = std::string(kScheme) + "://localhost";
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  if (std::strcmp(webkit_uri_scheme_request_get_http_method(request), "OPTIONS") == 0) {
    host->preflights++;
    soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
    soup_message_headers_append(headers, "Access-Control-Max-Age", "0");
    finish(request, g_bytes_new(nullptr, 0), "text/plain", headers);
  } else {
    host->cross_scheme_posts++;
    finish(request, read_body(request), "application/json", headers);
  }
}

gboolean on_reply(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  char* text = jsc_value_to_string(value);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_free(text);
  return TRUE;
}

// The page's report: one line of text per transport, printed as it stands.
void on_done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  const auto* host = static_cast<const Host*>(data);
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::fputs(text, stdout);
  std::printf("cross-scheme requests: %u preflights (OPTIONS), %u POST\n", host->preflights, host->cross_scheme_posts);
  std::fflush(stdout);
  g_free(text);
  gtk_main_quit();
}

int usage() {
  std::fprintf(stderr, "usage: floor-host [--cpu] [--round-trips COUNT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Host host;
  bool cpu = false;
  long calls = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--cpu") {
      cpu = true;
    } else if (arg == "--round-trips" && i + 1 < argc) {
      host.round_trips = true;
      calls = std::strtol(argv[++i], nullptr, 10);
      if (calls < 10) return usage();
    } else {
      return usage();
    }
  }
  // WebKit reads it when it starts its processes; set while this is the only thread.
  if (cpu) setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", /*overwrite=*/0);
  gtk_init(&argc, &argv);

  const std::string data_dir = std::string(g_get_user_data_dir()) + "/zephrune-floor-host";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", data_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {kScheme, kIpcScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(context, kScheme, &serve_page, &host, nullptr);
  if (host.round_trips) webkit_web_context_register_uri_scheme(context, kIpcScheme, &serve_ipc, &host, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (host.round_trips) {
    g_signal_connect(content, "script-message-with-reply-received::reply", G_CALLBACK(&on_reply), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "reply", nullptr);
    g_signal_connect(content, "script-message-received::done", G_CALLBACK(&on_done), &host);
    webkit_user_content_manager_register_script_message_handler(content, "done");
  }
  WebKitSettings* settings = webkit_settings_new();
  if (cpu) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Zephrune");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);

  std::string url = std::string(kScheme) + "://localhost/index.html";
  if (host.round_trips) url += "?calls=" + std::to_string(calls);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
