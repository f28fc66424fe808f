// Events between the host and the page: the listener table, event names, and the plug-in that
// delivers events to the page.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/plugin.h"
#include "channel/command.h"
#include "channel/event_target.h"
#include "util/result.h"

namespace zephrune::plugins {

/// Fails with a text naming `name` unless it is made of letters, digits, "-", "/", ":" and "_"
/// only (and is not empty).
Status check_event_name(std::string_view name);

/// The page's listeners, by event name. Safe from any thread.
class EventListeners {
 public:
  /// One listener to hand an event to: its page handler in the webview it lives in.
  struct Recipient {
    std::string webview_label;
    std::uint32_t event_id = 0;
    std::uint32_t handler = 0;
  };

  /// Adds a listener living in the webview `webview_label` of window `window_label`; answers
  /// its event id (never 0, unique for the life of the table).
  std::uint32_t listen(std::string event, channel::EventTarget target, std::string window_label,
                       std::string webview_label, std::uint32_t handler);
  /// Removes the listener; an unknown one is no failure.
  void unlisten(std::string_view event, std::uint32_t event_id);
  /// Removes every listener that lives in the webview.
  void forget_webview(std::string_view webview_label);

  /// The listeners of `event` that an emission to `target` reaches, in order of listening.
  std::vector<Recipient> recipients(std::string_view event, const channel::EventTarget& target) const;

 private:
  struct Listener {
    std::uint32_t event_id;
    channel::EventTarget target;
    std::string window_label;
    std::string webview_label;
    std::uint32_t handler;
  };
  static bool reaches(const Listener& listener, const channel::EventTarget& emitted);

  mutable std::mutex m_mutex;
  std::uint32_t m_next_id = 1;
  std::map<std::string, std::vector<Listener>, std::less<>> m_listeners;
};

/// The event plug-in (`event`): listen, unlisten, emit and emit_to for the page, the delivery
/// of the windows' own events, and the application's way to emit an event to the page.
std::unique_ptr<app::Plugin> make_event_plugin();

}  // namespace zephrune::plugins
