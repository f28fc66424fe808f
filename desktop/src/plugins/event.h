// Events between the host and the page: the listener table, event names and targets, and the
// host's way to emit an event to the page.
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
#include "util/result.h"

namespace zephrune::app {
class Application;
}

namespace zephrune::plugins {

/// Fails with a text naming `name` unless it is made of letters, digits, "-", "/", ":" and "_"
/// only (and is not empty).
Status check_event_name(std::string_view name);

/// Whom an event is for. A listener registers with one (what it wants to hear); an emission
/// names one (whom it is for).
struct EventTarget {
  enum class Kind { any, any_label, window, webview };
  Kind kind = Kind::any;
  std::string label;

  static EventTarget any() { return {}; }
  static EventTarget any_label(std::string label) { return {Kind::any_label, std::move(label)}; }
  static EventTarget window(std::string label) { return {Kind::window, std::move(label)}; }
  static EventTarget webview(std::string label) { return {Kind::webview, std::move(label)}; }

  /// The page's form: {"kind": "Any"}, {"kind": "AnyLabel" | "Window" | "Webview", "label": ...},
  /// or a bare label (any window or webview of that label). The error is the reason alone.
  static Result<EventTarget> from_json(const channel::Json& value);
};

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
  std::uint32_t listen(std::string event, EventTarget target, std::string window_label, std::string webview_label,
                       std::uint32_t handler);
  /// Removes the listener; an unknown one is no failure.
  void unlisten(std::string_view event, std::uint32_t event_id);
  /// Removes every listener that lives in the webview.
  void forget_webview(std::string_view webview_label);

  /// The listeners of `event` that an emission to `target` reaches, in order of listening.
  std::vector<Recipient> recipients(std::string_view event, const EventTarget& target) const;

 private:
  struct Listener {
    std::uint32_t event_id;
    EventTarget target;
    std::string window_label;
    std::string webview_label;
    std::uint32_t handler;
  };
  static bool reaches(const Listener& listener, const EventTarget& emitted);

  mutable std::mutex m_mutex;
  std::uint32_t m_next_id = 1;
  std::map<std::string, std::vector<Listener>, std::less<>> m_listeners;
};

/// Emits `event` with `payload` to the page: by default to every listener of that name, with a
/// target only to the listeners it reaches. Any thread; the page receives it on the main
/// thread. Does nothing before the event plug-in is registered or for a bad event name.
void emit_event(app::Application& app, const std::string& event, const channel::Json& payload,
                const EventTarget& target = EventTarget::any());

/// The event plug-in (`event`): listen, unlisten, emit and emit_to for the page, and the
/// delivery of the windows' own events.
std::unique_ptr<app::Plugin> make_event_plugin();

}  // namespace zephrune::plugins
