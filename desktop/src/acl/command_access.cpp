// The command channel's permission step and the routing split of plug-in command texts.
#include "acl/command_access.h"

namespace zephrune::acl {

Result<CommandAccess> decide_command_access(const PermissionSet& permissions, std::string_view command,
                                            std::string_view window_label, std::string_view webview_label,
                                            const Origin& origin, std::string_view fetch_command) {
  // The fetch command only hands back bodies held for the calling webview, so it needs no grant;
  // the page's channels would stall without it.
  if (!fetch_command.empty() && command == fetch_command) return CommandAccess{CommandAccess::Kind::skipped, {}};
  const bool bare = !command.starts_with(kPluginCommandPrefix);
  if (bare && origin.kind == Origin::Kind::local && !permissions.resolved().app_permission) {
    return CommandAccess{CommandAccess::Kind::skipped, {}};
  }
  auto grants = permissions.check_command_access(command, window_label, webview_label, origin);
  if (!grants) return not_allowed_error(command);
  return CommandAccess{CommandAccess::Kind::granted, std::move(*grants)};
}

std::optional<PluginCommand> split_plugin_command(std::string_view text) {
  if (!text.starts_with(kPluginCommandPrefix)) return std::nullopt;
  const std::string_view rest = text.substr(kPluginCommandPrefix.size());
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return PluginCommand{rest, {}};
  const std::string_view after = rest.substr(bar + 1);
  return PluginCommand{rest.substr(0, bar), after.substr(0, after.find('|'))};
}

}  // namespace zephrune::acl
