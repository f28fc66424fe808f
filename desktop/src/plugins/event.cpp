// The event plug-in: listeners of the page, emission from the page and from the host, and the
// windows' own events.
//
// Commands (arguments as JSON object members; answers as JSON):
//
// | command | arguments                                      | answer                         |
// |---------|------------------------------------------------|--------------------------------|
// | listen  | event: string, target: target, handler: u32    | the listener's event id (u32)  |
// | unlisten| event: string, eventId: u32                    | null (also for unknown ids)    |
// | emit    | event: string, payload?: any                   | null                           |
// | emit_to | target: target, event: string, payload?: any   | null                           |
//
// A target is {"kind": "Any"}, {"kind": "AnyLabel" | "Window" | "Webview", "label": string}, or a
// bare label string (any window or webview of that label). `handler` is a callback id of the
// page's callback table registered for any number of values. A bad event name fails with the
// text of check_event_name. Each listener's handler receives {event, id, payload}.
#include "plugins/event.h"

#include <algorithm>

#include "app/application.h"
#include "app/page_scripts.h"

namespace zephrune::plugins {

namespace {

constexpr char kPluginName[] = "event";

bool is_event_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
         c == ':' || c == '_';
}

std::string delivery_script(const std::string& event, const channel::Json& payload,
                            const EventListeners::Recipient& recipient) {
  const channel::Json value = {{"event", event}, {"id", recipient.event_id}, {"payload", payload}};
  // ASCII-only JSON is a valid script literal whatever the payload holds.
  return "window.__ZEPHRUNE_INTERNALS__.deliverEvent(" +
         value.dump(-1, ' ', /*ensure_ascii=*/true, channel::Json::error_handler_t::replace) + ", [" +
         std::to_string(recipient.handler) + "]);";
}

class EventPlugin final : public app::Plugin {
 public:
  EventPlugin() : Plugin(kPluginName) {
    add_command("listen", channel::CommandKind::sync, [this](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto event = event_arg(invoke);
      if (!event) return event.error();
      auto target = target_arg(invoke);
      if (!target) return target.error();
      auto handler = invoke.u32_arg("handler");
      if (!handler) return handler.error();
      return m_listeners.listen(std::move(*event), std::move(*target), invoke.window_label, invoke.webview_label,
                                *handler);
    });
    add_command("unlisten", channel::CommandKind::sync, [this](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto event = event_arg(invoke);
      if (!event) return event.error();
      auto id = invoke.u32_arg("eventId");
      if (!id) return id.error();
      m_listeners.unlisten(*event, *id);
      return nullptr;
    });
    add_command("emit", channel::CommandKind::sync, [this](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto event = event_arg(invoke);
      if (!event) return event.error();
      emit(*invoke.host, *event, invoke.optional_arg("payload").value_or(nullptr), channel::EventTarget::any());
      return nullptr;
    });
    add_command("emit_to", channel::CommandKind::sync, [this](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto target = target_arg(invoke);
      if (!target) return target.error();
      auto event = event_arg(invoke);
      if (!event) return event.error();
      emit(*invoke.host, *event, invoke.optional_arg("payload").value_or(nullptr), *target);
      return nullptr;
    });
  }

  std::optional<std::string> page_script() const override {
    return app::scripts::wrap_plugin_script(app::scripts::kEvent);
  }

  Status setup(app::Application& app, const nlohmann::ordered_json&) override {
    // The windows' own events reach the page's listeners through the same path as the page's.
    app.set_event_emitter(
        [this, &app](const std::string& event, const channel::Json& payload, const channel::EventTarget& target) {
          if (check_event_name(event)) emit(app, event, payload, target);
        });
    app.webview_extensions().on_window_event = [&app](const std::string& window_label,
                                                      const platform::WindowEvent& event) {
      app.emit_event(event.name, event.payload, channel::EventTarget::window(window_label));
    };
    app.webview_extensions().on_webview_gone.push_back(
        [this](const std::string& webview_label) { m_listeners.forget_webview(webview_label); });
    return ok_status();
  }

  void emit(channel::CommandHost& host, const std::string& event, const channel::Json& payload,
            const channel::EventTarget& target) {
    // One script per webview, so an event reaches a page's listeners in one turn of its loop.
    std::map<std::string, std::string> scripts;
    for (const EventListeners::Recipient& recipient : m_listeners.recipients(event, target)) {
      scripts[recipient.webview_label] += delivery_script(event, payload, recipient);
    }
    for (auto& [webview_label, script] : scripts) host.run_in_webview(webview_label, std::move(script));
  }

 private:
  static Result<std::string> event_arg(const channel::Invoke& invoke) {
    auto event = invoke.string_arg("event");
    if (!event) return event.error();
    if (Status valid = check_event_name(*event); !valid) return valid.error();
    return event;
  }

  static Result<channel::EventTarget> target_arg(const channel::Invoke& invoke) {
    auto value = invoke.required_arg("target");
    if (!value) return value.error();
    auto target = channel::EventTarget::from_json(*value);
    if (!target) return invoke.invalid_arg("target", target.message());
    return target;
  }

  EventListeners m_listeners;
};

}  // namespace

Status check_event_name(std::string_view name) {
  if (!name.empty() && std::all_of(name.begin(), name.end(), &is_event_name_char)) return ok_status();
  return Error{"invalid event name " + channel::Json(std::string(name)).dump() +
               ": only letters, digits, \"-\", \"/\", \":\" and \"_\" are allowed"};
}

std::uint32_t EventListeners::listen(std::string event, channel::EventTarget target, std::string window_label,
                                     std::string webview_label, std::uint32_t handler) {
  std::lock_guard lock(m_mutex);
  const std::uint32_t id = m_next_id++;
  m_listeners[std::move(event)].push_back(
      Listener{id, std::move(target), std::move(window_label), std::move(webview_label), handler});
  return id;
}

void EventListeners::unlisten(std::string_view event, std::uint32_t event_id) {
  std::lock_guard lock(m_mutex);
  const auto it = m_listeners.find(event);
  if (it == m_listeners.end()) return;
  std::erase_if(it->second, [&](const Listener& listener) { return listener.event_id == event_id; });
  if (it->second.empty()) m_listeners.erase(it);
}

void EventListeners::forget_webview(std::string_view webview_label) {
  std::lock_guard lock(m_mutex);
  for (auto it = m_listeners.begin(); it != m_listeners.end();) {
    std::erase_if(it->second, [&](const Listener& listener) { return listener.webview_label == webview_label; });
    it = it->second.empty() ? m_listeners.erase(it) : std::next(it);
  }
}

bool EventListeners::reaches(const Listener& listener, const channel::EventTarget& emitted) {
  using Kind = channel::EventTarget::Kind;
  if (emitted.kind == Kind::any) return true;
  const channel::EventTarget& wanted = listener.target;
  // A listener that wants everything hears what is meant for the window or webview it lives in.
  if (wanted.kind == Kind::any) {
    const bool to_window = emitted.kind != Kind::webview && emitted.label == listener.window_label;
    const bool to_webview = emitted.kind != Kind::window && emitted.label == listener.webview_label;
    return to_window || to_webview;
  }
  if (wanted.label != emitted.label) return false;
  return wanted.kind == Kind::any_label || emitted.kind == Kind::any_label || wanted.kind == emitted.kind;
}

std::vector<EventListeners::Recipient> EventListeners::recipients(std::string_view event,
                                                                  const channel::EventTarget& target) const {
  std::lock_guard lock(m_mutex);
  std::vector<Recipient> out;
  const auto it = m_listeners.find(event);
  if (it == m_listeners.end()) return out;
  for (const Listener& listener : it->second) {
    if (reaches(listener, target)) out.push_back({listener.webview_label, listener.event_id, listener.handler});
  }
  return out;
}

std::unique_ptr<app::Plugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }

}  // namespace zephrune::plugins
