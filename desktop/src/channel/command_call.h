// A call from the page as the host reads it off either transport.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "channel/command.h"
#include "util/result.h"
#include "util/scheme_request.h"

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
  Body payload;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string invoke_key;
  std::string origin;
};

/// The most bytes that a call may carry: its body on the scheme transport, its whole text on the
/// message channel. Real calls carry a few hundred.
inline constexpr std::size_t kMaxCallBytes = util::kMaxRequestBodyBytes;

/// A call that was not read, and what becomes of it.
struct UnreadCall {
  enum class Kind {
    /// Without this run's invoke key: dropped unanswered, before anything else of it is read.
    wrong_key,
    /// A message that cannot be read as far as its key: dropped unanswered.
    unreadable,
    /// With the right key but malformed: refused with `message`, which names the field or kind.
    refused,
  };
  Kind kind = Kind::refused;
  std::string message;
  /// The command and the key the call carried, as far as they could be read (wrong_key).
  std::string command;
  std::string received_key;
  /// Message channel: the error id to answer a refusal on, when the message has a valid one.
  std::optional<std::uint32_t> error_id;
};

using CallReading = std::variant<CommandCall, UnreadCall>;

/// Reads a call off the scheme transport: first the invoke key from its header, compared with
/// `invoke_key` before the body is looked at; then the command from the path (percent-decoded,
/// lossy UTF-8), the ids from headers, the origin from `Origin`, the payload by its
/// `Content-Type`, parsed within kMaxCallBytes and util::kMaxJsonDepth.
CallReading read_scheme_call(const util::SchemeRequest& request, std::string_view invoke_key);

/// Reads a call off the webview's message channel; `page_url` is the calling document's address.
/// The message is parsed within kMaxCallBytes and util::kMaxJsonDepth; the key is compared
/// before any other field is read.
CallReading read_message_call(std::string_view message, std::string_view page_url, std::string_view invoke_key);

/// The value that answers a message-channel call, as JSON text: {"ok": bool, "json": value} or,
/// for a bytes answer, {"ok": true, "bytes": [numbers]}.
std::string message_reply_json(const CommandAnswer& answer);

/// The standard-error line for a call dropped for its key, with what came from the caller escaped.
std::string dropped_call_line(const UnreadCall& call);

/// "scheme://host[:port]" of a URL, or the empty text when it has none.
std::string origin_of(std::string_view url);

/// Whether `origin` is the local origin of one of `schemes` (the asset origin among them).
bool is_local_origin(std::string_view origin, const std::vector<std::string>& schemes);

}  // namespace zephrune::channel
