// What the command channel does with a call before routing it: skip the check, grant, or refuse.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "acl/permission_set.h"
#include "util/result.h"

namespace zephrune::acl {

/// The prefix of every plug-in command text.
inline constexpr std::string_view kPluginCommandPrefix = "plugin:";

/// The refusal of a command that is not granted, with the whole command text.
inline Error not_allowed_error(std::string_view command) {
  return Error{"Command " + std::string(command) + " not allowed by ACL"};
}

/// How a call that passed the permission step goes on.
struct CommandAccess {
  enum class Kind {
    /// No check ran: a bare command from local content, or the channel fetch command.
    skipped,
    /// The check granted the command; `grants` holds the matching grants.
    granted,
  };
  Kind kind;
  Grants grants;
};

/// The permission step of a call: the channel fetch command (`fetch_command`, compared whole) is
/// exempt from every origin; a command without "plugin:" from local content skips the check
/// while the app-permission flag is off; every other call is checked and, when not granted,
/// refused with "Command <command> not allowed by ACL".
Result<CommandAccess> decide_command_access(const PermissionSet& permissions, std::string_view command,
                                            std::string_view window_label, std::string_view webview_label,
                                            const Origin& origin, std::string_view fetch_command);

/// A plug-in command text split for routing.
struct PluginCommand {
  /// Between "plugin:" and the first "|".
  std::string_view plugin;
  /// From that "|" to the next "|" or the end; empty without a "|".
  std::string_view command;
};

/// Splits "plugin:<plugin>|<command>[|...]"; nothing for a text without the "plugin:" prefix.
/// The views point into `text`.
std::optional<PluginCommand> split_plugin_command(std::string_view text);

}  // namespace zephrune::acl
