// The host half of a channel: a stream of messages from a running command to the page.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "channel/command.h"
#include "channel/command_host.h"

namespace zephrune::channel {

/// Bodies below these sizes go to the page at once; larger ones are held and fetched.
inline constexpr std::size_t kMaxInlineJson = 8192;
inline constexpr std::size_t kMaxInlineBytes = 1024;

/// The text form of a channel in a payload.
inline constexpr char kChannelPrefix[] = "__CHANNEL__:";

/// Copies share one counter; when the last copy goes, the page gets the closing message.
class Channel {
 public:
  Channel(CommandHost& host, std::uint32_t id, std::string webview_label);

  /// Reads the channel that the page passed as argument `key`.
  static Result<Channel> from_arg(const Invoke& invoke, std::string_view key);

  std::uint32_t id() const { return m_state->id; }

  /// Sends one message; its index is the number of messages sent before it.
  void send(const Json& message);
  void send_bytes(Bytes message);

 private:
  struct State {
    CommandHost* host;
    std::uint32_t id;
    std::string webview_label;
    std::atomic<std::uint64_t> sent{0};
    ~State();
  };
  void deliver(Body body);

  std::shared_ptr<State> m_state;
};

}  // namespace zephrune::channel
