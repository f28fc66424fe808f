// Loads the system webview library at run time, so that a machine without it gets a clear error
// instead of a program that does not start.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/linux/glib_ptr.h"

namespace zephrune::platform::gtk {

// Every WebKit (and libsoup) function the host calls. The types come from the installed headers;
// the addresses come from the library found at run time.
#define ZEPHRUNE_WEBKIT_FUNCTIONS(X)                                        \
  X(webkit_web_view_get_type)                                               \
  X(webkit_website_data_manager_new)                                        \
  X(webkit_web_context_new_with_website_data_manager)                       \
  X(webkit_web_context_register_uri_scheme)                                 \
  X(webkit_web_context_get_security_manager)                                \
  X(webkit_security_manager_register_uri_scheme_as_secure)                  \
  X(webkit_security_manager_register_uri_scheme_as_cors_enabled)            \
  X(webkit_user_content_manager_new)                                        \
  X(webkit_user_content_manager_add_script)                                 \
  X(webkit_user_content_manager_register_script_message_handler_with_reply) \
  X(webkit_script_message_reply_ref)                                        \
  X(webkit_script_message_reply_unref)                                      \
  X(webkit_script_message_reply_return_value)                               \
  X(webkit_user_script_new)                                                 \
  X(webkit_user_script_unref)                                               \
  X(webkit_settings_new)                                                    \
  X(webkit_settings_set_enable_developer_extras)                            \
  X(webkit_settings_set_hardware_acceleration_policy)                       \
  X(webkit_web_view_load_uri)                                               \
  X(webkit_web_view_evaluate_javascript)                                    \
  X(webkit_web_view_get_uri)                                                \
  X(webkit_web_view_execute_editing_command)                                \
  X(webkit_uri_scheme_request_get_uri)                                      \
  X(webkit_uri_scheme_request_get_http_method)                              \
  X(webkit_uri_scheme_request_get_http_headers)                             \
  X(webkit_uri_scheme_request_get_http_body)                                \
  X(webkit_uri_scheme_request_finish_with_response)                         \
  X(webkit_uri_scheme_request_finish_error)                                 \
  X(webkit_uri_scheme_response_new)                                         \
  X(webkit_uri_scheme_response_set_status)                                  \
  X(webkit_uri_scheme_response_set_content_type)                            \
  X(webkit_uri_scheme_response_set_http_headers)                            \
  X(jsc_value_to_string)                                                    \
  X(jsc_value_is_string)                                                    \
  X(jsc_value_get_context)                                                  \
  X(jsc_value_new_string)                                                   \
  X(soup_message_headers_new)                                               \
  X(soup_message_headers_append)                                            \
  X(soup_message_headers_foreach)

/// Function table of the loaded webview library.
struct WebKitApi {
#define ZEPHRUNE_DECLARE(name) decltype(&::name) name = nullptr;
  ZEPHRUNE_WEBKIT_FUNCTIONS(ZEPHRUNE_DECLARE)
#undef ZEPHRUNE_DECLARE
};

/// The file name of the webview library that the host loads.
inline constexpr char kWebKitLibrary[] = "libwebkit2gtk-4.1.so.0";

/// Loads the library once and answers its functions, or nullptr when it (or any function the
/// host needs) is missing. Safe to call again, from any thread; later calls wait for the first
/// load and answer its result.
const WebKitApi* load_webkit();

/// The loaded table; only valid after load_webkit() answered non-null.
const WebKitApi& webkit();

// The webview library's counted types that are not GObjects, counted through the loaded table.
// An owner of a user script is never copied, so the table needs no way to take one.
template <>
struct RefCounting<WebKitUserScript> {
  static void unref(WebKitUserScript* ptr) { webkit().webkit_user_script_unref(ptr); }
  static void sink(WebKitUserScript*) {}
};

template <>
struct RefCounting<WebKitScriptMessageReply> {
  static void ref(WebKitScriptMessageReply* ptr) { webkit().webkit_script_message_reply_ref(ptr); }
  static void unref(WebKitScriptMessageReply* ptr) { webkit().webkit_script_message_reply_unref(ptr); }
  static void sink(WebKitScriptMessageReply*) {}
};

}  // namespace zephrune::platform::gtk
