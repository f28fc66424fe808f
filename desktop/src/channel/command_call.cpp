// Reading calls off the two transports.
#include "channel/command_call.h"

#include <charconv>

#include "assets/asset_origin.h"
#include "util/headers.h"
#include "util/json_reader.h"
#include "util/text.h"

namespace zephrune::channel {

namespace {

// Accepts only a whole run of decimal digits that fits in 32 bits: "42" passes, while "", " 42",
// "42x" and "4294967296" fail.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool is_internal_header(std::string_view name) {
  // The comparison ignores ASCII case; the scheme path uses this to keep these three headers from
  // the handler.
  for (std::string_view internal : {kCallbackHeader, kErrorHeader, kInvokeKeyHeader}) {
    if (util::equals_ignore_ascii_case(name, internal)) return true;
  }
  return false;
}

UnreadCall refused(std::string message, std::optional<std::uint32_t> error_id = std::nullopt) {
  // A refusal carries the call's error id when one was read, and no command, key or payload.
  return UnreadCall{UnreadCall::Kind::refused, std::move(message), {}, {}, error_id};
}

}  // namespace

// The reply is {"ok": bool} plus "bytes" as an array of numbers for raw bodies, or "json" for JSON
// ones. Unlike the channel literal, non-ASCII text stays UTF-8, and invalid UTF-8 is replaced.
std::string message_reply_json(const CommandAnswer& answer) {
  Json reply = {{"ok", answer.ok}};
  if (const auto* bytes = std::get_if<Bytes>(&answer.body)) {
    reply["bytes"] = *bytes;
  } else {
    reply["json"] = std::get<Json>(answer.body);
  }
  return reply.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

std::string origin_of(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const std::size_t host_end = url.find_first_of("/?#", scheme_end + 3);
  return std::string(url.substr(0, host_end));
}

bool is_local_origin(std::string_view origin, const std::vector<std::string>& schemes) {
  for (const std::string& scheme : schemes) {
    if (origin == assets::local_origin_of_scheme(scheme)) return true;
  }
  return false;
}

CallReading read_scheme_call(const util::SchemeRequest& request, std::string_view invoke_key) {
  const std::string prefix = std::string(kIpcScheme) + "://localhost/";
  std::string_view path = std::string_view(request.url);
  const bool valid_path = path.starts_with(prefix);
  // A URL outside the prefix leaves an empty path, which is still used for the wrong-key report
  // before the refusal below. Query and fragment are cut off before percent-decoding.
  path = valid_path ? path.substr(prefix.size()) : std::string_view();
  path = path.substr(0, path.find_first_of("?#"));

  // The key first, from its header: a call without it costs nothing more and learns nothing.
  const auto key = util::find_header(request.headers, kInvokeKeyHeader);
  // A missing header counts as a wrong key and is reported with an empty received key.
  if (!key || *key != invoke_key) {
    return UnreadCall{UnreadCall::Kind::wrong_key, {}, util::percent_decode_utf8_lossy(path), key.value_or(""), {}};
  }

  CommandCall call;
  // This is checked after the key, so a call with both a bad path and a bad key is reported as a
  // wrong key.
  if (!valid_path) return refused("invalid command path");
  call.command = util::percent_decode_utf8_lossy(path);
  call.invoke_key = *key;

  const auto origin = util::find_header(request.headers, "Origin");
  // The header is kept verbatim, but origin_of must find a non-empty scheme followed by "://".
  if (!origin || origin_of(*origin).empty()) return refused("missing or invalid Origin header");
  call.origin = *origin;

  const auto callback = util::find_header(request.headers, kCallbackHeader);
  const auto callback_id = callback ? parse_u32(*callback) : std::nullopt;
  // Every refusal from here on carries no error id, even after the error header has parsed.
  if (!callback_id) return refused("missing or invalid " + std::string(kCallbackHeader) + " header");
  call.callback = *callback_id;
  const auto error = util::find_header(request.headers, kErrorHeader);
  const auto error_id = error ? parse_u32(*error) : std::nullopt;
  if (!error_id) return refused("missing or invalid " + std::string(kErrorHeader) + " header");
  call.error = *error_id;

  if (request.body.size() > kMaxCallBytes) {
    return refused("the payload is larger than " + std::to_string(kMaxCallBytes) + " bytes");
  }
  // A missing Content-Type counts as JSON, and starts_with accepts parameters such as ";
  // charset=utf-8". The size limit above is checked before any parsing.
  const std::string content_type = util::find_header(request.headers, "Content-Type").value_or("application/json");
  if (content_type.starts_with("application/octet-stream")) {
    call.payload = request.body;
  } else if (content_type.starts_with("application/json")) {
    const std::string_view text(reinterpret_cast<const char*>(request.body.data()), request.body.size());
    Result<Json> payload = util::read_json<Json>(text, {kMaxCallBytes});
    if (!payload) return refused("the payload is not valid JSON: " + payload.message());
    call.payload = std::move(*payload);
  } else {
    return refused("unsupported payload kind " + content_type);
  }
  for (const auto& header : request.headers) {
    // The remaining headers reach the handler in the order received, duplicates included.
    if (!is_internal_header(header.first)) call.headers.push_back(header);
  }
  return call;
}

CallReading read_message_call(std::string_view message, std::string_view page_url, std::string_view invoke_key) {
  // All fields come from one JSON object, and the origin comes from the page URL rather than from
  // a header.
  Result<Json> parsed = util::read_json<Json>(message, {kMaxCallBytes});
  if (!parsed)
    return UnreadCall{UnreadCall::Kind::unreadable, "the message is not valid JSON: " + parsed.message(), {}, {}, {}};
  Json& json = *parsed;
  if (!json.is_object())
    return UnreadCall{UnreadCall::Kind::unreadable, "the message is not a JSON object", {}, {}, {}};
  const auto text_field = [&](const char* name) -> std::optional<std::string> {
    const auto it = json.find(name);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  // Only non-negative integers up to UINT32_MAX pass; -1, 1.0 and "7" all count as missing, as
  // does a non-string for text_field.
  const auto id_field = [&](const char* name) -> std::optional<std::uint32_t> {
    const auto it = json.find(name);
    if (it == json.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(it->get<std::uint64_t>());
  };

  const auto command = text_field("cmd");
  const auto key = text_field("invokeKey");
  // Only the command name has been read before this check, and only so the report can name it.
  if (!key || *key != invoke_key) {
    return UnreadCall{UnreadCall::Kind::wrong_key, {}, util::utf8_lossy(command.value_or("")), key.value_or(""), {}};
  }
  // Read early so the refusals below can carry the error id whenever it parsed.
  const std::optional<std::uint32_t> error = id_field("error");
  CommandCall call;
  if (!command) return refused("missing or invalid field cmd", error);
  call.command = util::utf8_lossy(*command);
  call.invoke_key = *key;
  const auto callback = id_field("callback");
  if (!callback) return refused("missing or invalid field callback", error);
  call.callback = *callback;
  // This refusal has no error id to give, because that field itself is missing or invalid.
  if (!error) return refused("missing or invalid field error");
  call.error = *error;
  call.origin = origin_of(page_url);
  if (call.origin.empty()) return refused("missing or invalid origin", error);

  const std::string kind = text_field("kind").value_or("json");
  const auto payload = json.find("payload");
  if (kind == "json") {
    // A missing payload becomes an empty object.
    call.payload = payload == json.end() ? Json::object() : std::move(*payload);
  } else if (kind == "bytes") {
    Bytes bytes;
    // A missing or non-array payload gives empty bytes; each element must be an integer from 0 to
    // 255.
    if (payload != json.end() && payload->is_array()) {
      for (const auto& b : *payload) {
        if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return refused("invalid byte in payload", error);
        bytes.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
      }
    }
    call.payload = std::move(bytes);
  } else {
    return refused("unsupported payload kind " + kind, error);
  }
  if (const auto headers = json.find("headers"); headers != json.end() && headers->is_array()) {
    for (const auto& pair : *headers) {
      // Only pairs of two strings are kept; other entries are skipped without refusing the call.
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
        call.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
      }
    }
  }
  return call;
}

std::string dropped_call_line(const UnreadCall& call) {
  // The key is this run's secret: name what was received, never what was expected.
  return "dropped a call of `" + util::escape_for_log(call.command) + "`: its invoke key `" +
         util::escape_for_log(call.received_key) + "` does not match this run's key\n";
}

}  // namespace zephrune::channel
