// Plug-ins and the ordered registry the application initialises them from.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/command.h"
#include "util/result.h"

namespace zephrune::app {

class Application;

/// A named unit of host behaviour: an optional page script, commands, and a one-time set-up.
class Plugin {
 public:
  explicit Plugin(std::string name) : m_name(std::move(name)) {}
  virtual ~Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::string& name() const { return m_name; }

  /// Script run in every document, after the command bridge, in registry order.
  virtual std::optional<std::string> page_script() const { return std::nullopt; }

  /// Runs once, with this plug-in's configuration section (null when it has none).
  virtual Status setup(Application& app, const nlohmann::ordered_json& section);

  /// The command of that name, or nullptr when the plug-in does not know it.
  const channel::Command* find_command(std::string_view command) const;

 protected:
  /// Adds a command; the dispatch answers each call with what `handler` returns.
  void add_command(std::string name, channel::CommandKind kind, channel::CommandHandler handler);

 private:
  std::string m_name;
  std::map<std::string, channel::Command, std::less<>> m_commands;
};

/// The names no plug-in may take.
inline constexpr std::string_view kReservedPluginNames[] = {"core", "shell"};

/// Fails with a text naming `name` when it is reserved.
Status check_plugin_name(std::string_view name);

/// The application's plug-ins, unique by name, in order of registration.
class PluginRegistry {
 public:
  /// Appends `plugin`; an earlier plug-in of the same name is removed first.
  void add(std::unique_ptr<Plugin> plugin);

  /// Sets `plugin` up at once with `section`, then appends it.
  Status attach(Application& app, std::unique_ptr<Plugin> plugin, const nlohmann::ordered_json& section);

  /// Sets up, in order, every plug-in not set up yet, each with its section of `settings`.
  Status initialise(Application& app, const nlohmann::ordered_json& settings);

  /// The first plug-in of that name, or nullptr.
  Plugin* find(std::string_view name) const;

  std::vector<std::string> names() const;

  /// The page scripts of the plug-ins, in registry order.
  std::vector<std::string> page_scripts() const;

 private:
  struct Entry {
    std::unique_ptr<Plugin> plugin;
    bool set_up = false;
  };
  void add_locked(Entry entry);

  mutable std::mutex m_mutex;
  std::vector<Entry> m_entries;
};

}  // namespace zephrune::app
