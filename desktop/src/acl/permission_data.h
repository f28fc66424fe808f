// The permission set as the build-time resolver writes it: constants only, laid out at start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zephrune::acl {

/// One permission of a manifest. Scope lists are JSON array texts; absent when the permission
/// carries no such list.
struct PermissionRecord {
  std::string_view identifier;
  std::span<const std::string_view> allowed_commands;
  std::span<const std::string_view> denied_commands;
  std::optional<std::string_view> scope_allow;
  std::optional<std::string_view> scope_deny;
};

/// A manifest's permission set: its members in their stored order.
struct SetRecord {
  std::string_view identifier;
  std::string_view description;
  std::span<const std::string_view> members;
};

/// One plug-in's manifest; permissions in ascending identifier order.
struct ManifestRecord {
  std::string_view key;
  SetRecord default_set;
  std::span<const PermissionRecord> permissions;
};

/// A grant: local content, or remote content whose address matches `remote_url`; label
/// patterns in the glob rule.
struct GrantRecord {
  std::optional<std::string_view> remote_url;
  std::span<const std::string_view> windows;
  std::span<const std::string_view> webviews;
  std::optional<std::uint64_t> scope_id;
};

/// The grants of one full command text ("plugin:<name>|<command>").
struct CommandRecord {
  std::string_view command;
  std::span<const GrantRecord> grants;
};

/// Allow and deny scope values (JSON array texts) of a command scope.
struct CommandScopeRecord {
  std::uint64_t id;
  std::string_view allow;
  std::string_view deny;
};

/// Allow and deny scope values (JSON array texts) of a plug-in's global scope.
struct GlobalScopeRecord {
  std::string_view plugin;
  std::string_view allow;
  std::string_view deny;
};

/// Everything the resolver generates. Command and scope records are sorted by their keys.
struct PermissionData {
  std::span<const ManifestRecord> manifests;
  std::span<const CommandRecord> allowed;
  std::span<const CommandRecord> denied;
  std::span<const CommandScopeRecord> command_scopes;
  std::span<const GlobalScopeRecord> global_scopes;
  bool app_permission;
};

/// Defined by the generated library that zephrune_acl links.
extern const PermissionData kPermissionData;

}  // namespace zephrune::acl
