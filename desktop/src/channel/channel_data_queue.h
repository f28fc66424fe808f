// Channel message bodies too large to hand to the page at once, held until it fetches them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "channel/command.h"

namespace zephrune::channel {

/// Per webview label, data id -> held body. Each body can be taken once.
class ChannelDataQueue {
 public:
  /// Holds `body` for `webview` under the next free data id of that webview; answers the id.
  std::uint32_t hold(const std::string& webview, Body body);

  /// Removes and answers the body, or nullopt when that webview holds none under `id`.
  std::optional<Body> take(const std::string& webview, std::uint32_t id);

  /// Drops everything held for a webview that has gone.
  void drop_webview(const std::string& webview);

 private:
  struct PerWebview {
    std::uint32_t next_id = 0;
    std::map<std::uint32_t, Body> bodies;
  };
  std::mutex m_mutex;
  std::map<std::string, PerWebview> m_webviews;
};

}  // namespace zephrune::channel
