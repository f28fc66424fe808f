// A call from the page as the host reads it off either transport.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command.h"
#include "assets/asset_server.h"
#include "util/result.h"

namespace zephrune::channel {

/// The custom scheme of the preferred transport, and the webview message channel of the second.
inline constexpr char kIpcScheme[] = "ipc";
inline constexpr char kMessageChannel[] = "ipc";

/// The channel plug-in, and its fetch command that hands held channel bodies to the page.
inline constexpr char kChannelPluginName[] = "__ZEPHRUNE_CHANNEL__";
inline constexpr char kFetchCommand[] = "plugin:__ZEPHRUNE_CHANNEL__|fetch";

/// Header names of the scheme transport.
inline constexpr char kCallbackHeader[] = "Zephrune-Callback";
inline constexpr char kErrorHeader[] = "Zephrune-Error";
inline constexpr char kInvokeKeyHeader[] = "Zephrune-Invoke-Key";
inline constexpr char kResponseHeader[] = "Zephrune-Response";
inline constexpr char kChannelIdHeader[] = "Zephrune-Channel-Id";

/// The host's record of one call.
struct CommandCall {
  std::string command;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  app::Body payload;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string invoke_key;
  std::string origin;
};

/// Reads a call off the scheme transport: the command from the path (percent-decoded, lossy
/// UTF-8), the ids and key from headers, the origin from `Origin`, the payload by its
/// `Content-Type`. A missing or malformed field fails with a text naming it.
Result<CommandCall> read_scheme_call(const assets::SchemeRequest& request);

/// Reads a call off the webview's message channel; `page_url` is the calling document's address.
Result<CommandCall> read_message_call(std::string_view message, std::string_view page_url);

/// The value that answers a message-channel call, as JSON text: {"ok": bool, "json": value} or,
/// for a bytes answer, {"ok": true, "bytes": [numbers]}.
std::string message_reply_json(const app::CommandAnswer& answer);

/// The error id of a message-channel call, when the message carries a valid one.
std::optional<std::uint32_t> message_error_id(std::string_view message);

/// "scheme://host[:port]" of a URL, or the empty text when it has none.
std::string origin_of(std::string_view url);

/// Whether `origin` is the local origin of one of `schemes` (the asset origin among them).
bool is_local_origin(std::string_view origin, const std::vector<std::string>& schemes);

}  // namespace zephrune::channel
