// Channel delivery: in-order indexes, inline or held bodies, and the closing message.
#include "channel/channel.h"

#include <charconv>

namespace zephrune::channel {

namespace {

// Builds a script expression for an ArrayBuffer with the bytes in order: {1, 255} gives "new
// Uint8Array([1,255]).buffer", and no bytes give an empty array.
std::string bytes_literal(const Bytes& bytes) {
  std::string out = "new Uint8Array([";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ',';
    out += std::to_string(bytes[i]);
  }
  return out + "]).buffer";
}

// ASCII-only JSON is a valid script literal: no raw U+2028 or U+2029 can end a line early.
std::string value_literal(const Body& body) {
  if (const auto* json = std::get_if<Json>(&body)) {
    // Indent -1 gives the compact form, and the replace handler substitutes invalid UTF-8 instead
    // of throwing during the dump.
    return json->dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
  }
  return bytes_literal(std::get<Bytes>(body));
}

}  // namespace

// Every copy shares this State, and the State destructor uses the host pointer again, so the host
// must outlive the last copy.
Channel::Channel(CommandHost& host, std::uint32_t id, std::string webview_label) : m_state(std::make_shared<State>()) {
  m_state->host = &host;
  m_state->id = id;
  m_state->webview_label = std::move(webview_label);
}

Result<Channel> Channel::from_arg(const Invoke& invoke, std::string_view key) {
  auto value = invoke.required_arg(key);
  if (!value) return value.error();
  // A non-string value becomes empty text, which fails the prefix check below and is then reported
  // with the type error.
  const std::string text = value->is_string() ? value->get<std::string>() : std::string();
  std::uint32_t id = 0;
  // The min keeps substr from throwing on text shorter than the prefix: "__CHANNEL__:42" gives
  // digits "42" and id 42, while "__CHANNEL__:4x" stops parsing before the end and is refused.
  const std::string_view digits =
      std::string_view(text).substr(std::min(text.size(), std::string_view(kChannelPrefix).size()));
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (!text.starts_with(kChannelPrefix) || digits.empty() || error != std::errc() ||
      end != digits.data() + digits.size()) {
    return invoke.invalid_arg(key, value->is_string()
                                       ? "invalid value: string " + value->dump() + ", expected a channel"
                                       : unexpected_type(*value, "a channel"));
  }
  return Channel(*invoke.host, id, invoke.webview_label);
}

void Channel::send(const Json& message) { deliver(message); }

void Channel::send_bytes(Bytes message) { deliver(std::move(message)); }

void Channel::deliver(Body body) {
  // fetch_add answers the count before this send, so the first message gets index 0 and concurrent
  // senders never share an index.
  const std::uint64_t index = m_state->sent.fetch_add(1);
  CommandHost& host = *m_state->host;
  // JSON whose compact dump is 8191 characters goes inline and 8192 is held; for bytes the cut
  // falls between 1023 and 1024.
  const bool inline_body = std::holds_alternative<Json>(body) ? std::get<Json>(body).dump().size() < kMaxInlineJson
                                                              : std::get<Bytes>(body).size() < kMaxInlineBytes;
  std::string script;
  if (inline_body) {
    script = "window.__ZEPHRUNE_INTERNALS__.runCallback(" + std::to_string(m_state->id) +
             ", {message: " + value_literal(body) + ", index: " + std::to_string(index) + "});";
  } else {
    // The body moves into the host's queue, and the page fetches it later by this data id.
    const std::uint32_t data_id = host.channel_data().hold(m_state->webview_label, std::move(body));
    script = "window.__ZEPHRUNE_INTERNALS__.fetchChannelData(" + std::to_string(m_state->id) + ", " +
             std::to_string(data_id) + ", " + std::to_string(index) + ");";
  }
  host.run_in_webview(m_state->webview_label, std::move(script));
}

// Runs when the last Channel copy releases the State. The end index equals the number sent, so
// after messages 0, 1 and 2 it is 3.
Channel::State::~State() {
  host->run_in_webview(webview_label, "window.__ZEPHRUNE_INTERNALS__.runCallback(" + std::to_string(id) +
                                          ", {end: true, index: " + std::to_string(sent.load()) + "});");
}

}  // namespace zephrune::channel
