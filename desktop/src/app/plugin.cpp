// The plug-in registry: replacement by name, and set-up exactly once in registry order.
#include "app/plugin.h"

#include <algorithm>

namespace zephrune::app {

// The default set-up does nothing and succeeds.
Status Plugin::setup(Application&, const nlohmann::ordered_json&) { return ok_status(); }

const channel::Command* Plugin::find_command(std::string_view command) const {
  // The map's std::less<> comparator lets a string_view be looked up without building a string.
  const auto it = m_commands.find(command);
  return it == m_commands.end() ? nullptr : &it->second;
}

void Plugin::add_command(std::string name, channel::CommandKind kind, channel::CommandHandler handler) {
  // Adding a name again replaces the earlier command.
  m_commands.insert_or_assign(std::move(name), channel::Command{kind, std::move(handler)});
}

Status check_plugin_name(std::string_view name) {
  // The match is exact and case-sensitive, so "Core" is allowed.
  for (std::string_view reserved : kReservedPluginNames) {
    if (name == reserved) return Error{"valid plugin: ReservedName(\"" + std::string(name) + "\")"};
  }
  return ok_status();
}

// The caller must hold m_mutex. The replaced plug-in is destroyed, and the new one goes to the
// end: [a, b, c] plus a new b gives [a, c, b].
void PluginRegistry::add_locked(Entry entry) {
  std::erase_if(m_entries, [&](const Entry& e) { return e.plugin->name() == entry.plugin->name(); });
  m_entries.push_back(std::move(entry));
}

void PluginRegistry::add(std::unique_ptr<Plugin> plugin) {
  std::lock_guard lock(m_mutex);
  add_locked(Entry{std::move(plugin), false});
}

Status PluginRegistry::attach(Application& app, std::unique_ptr<Plugin> plugin, const nlohmann::ordered_json& section) {
  // Held for the whole step: a set-up step must not register plug-ins itself.
  std::lock_guard lock(m_mutex);
  // Set-up runs before the plug-in is in the registry. On failure the plug-in is destroyed and
  // never added.
  Status status = plugin->setup(app, section);
  if (!status) {
    return Error{"PluginInitialization(\"" + plugin->name() + "\", \"" + status.message() + "\")"};
  }
  add_locked(Entry{std::move(plugin), true});
  return ok_status();
}

// The loop stops at the first failure. Earlier plug-ins stay marked as set up, so a later call
// resumes at the one that failed.
Status PluginRegistry::initialise(Application& app, const nlohmann::ordered_json& settings) {
  std::lock_guard lock(m_mutex);
  for (Entry& entry : m_entries) {
    if (entry.set_up) continue;
    const std::string& name = entry.plugin->name();
    // A plug-in gets a null section when settings is not an object or has no key for its name.
    const nlohmann::ordered_json section =
        settings.is_object() && settings.contains(name) ? settings.at(name) : nlohmann::ordered_json();
    Status status = entry.plugin->setup(app, section);
    if (!status) return Error{"PluginInitialization(\"" + name + "\", \"" + status.message() + "\")"};
    entry.set_up = true;
  }
  return ok_status();
}

// The pointer is owned by the registry. It dangles once a plug-in of the same name replaces this
// one.
Plugin* PluginRegistry::find(std::string_view name) const {
  std::lock_guard lock(m_mutex);
  for (const Entry& entry : m_entries) {
    if (entry.plugin->name() == name) return entry.plugin.get();
  }
  return nullptr;
}

std::vector<std::string> PluginRegistry::names() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> out;
  for (const Entry& entry : m_entries) out.push_back(entry.plugin->name());
  return out;
}

std::vector<std::string> PluginRegistry::page_scripts() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> out;
  for (const Entry& entry : m_entries) {
    if (auto script = entry.plugin->page_script()) out.push_back(std::move(*script));
  }
  return out;
}

}  // namespace zephrune::app
