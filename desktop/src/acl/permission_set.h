// The permission set: plug-in manifests, the resolved command table and the check on every call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "acl/permission_data.h"
#include "util/glob.h"
#include "util/result.h"

namespace zephrune::acl {

/// Where a call comes from, as the command channel decided it.
struct Origin {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  /// The calling page's address; used only for remote content.
  std::string url;

  /// Content that the host serves itself (the asset origin).
  static Origin local() { return Origin{}; }
  /// Content from anywhere else, with the page's address.
  static Origin remote(std::string page_url) { return Origin{Kind::remote, std::move(page_url)}; }
};

/// Allow and deny lists of scope values.
struct ScopeValues {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

/// One permission of a manifest.
struct Permission {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
};

/// A permission set of a manifest (its default set); members keep their stored order.
struct NamedSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

/// A plug-in's manifest.
struct Manifest {
  NamedSet default_set;
  /// Keyed by identifier, so iteration is in ascending identifier order.
  std::map<std::string, Permission, std::less<>> permissions;
};

/// The content a grant applies to: local, or remote pages whose address matches a pattern.
struct ExecutionContext {
  /// Absent for local content.
  std::optional<util::GlobPattern> remote_url;

  bool matches(const Origin& origin) const;
};

/// One grant of a command to windows and webviews (label patterns) in one execution context.
struct Grant {
  ExecutionContext context;
  std::vector<util::GlobPattern> windows;
  std::vector<util::GlobPattern> webviews;
  std::optional<std::uint64_t> scope_id;
};

/// Keyed by the full command text, compared byte for byte.
using CommandMap = std::map<std::string, std::vector<Grant>, std::less<>>;

/// The resolved table that the check reads.
struct ResolvedTable {
  CommandMap allowed;
  CommandMap denied;
  std::map<std::uint64_t, ScopeValues> command_scopes;
  std::map<std::string, ScopeValues, std::less<>> global_scopes;
  /// On when the program has a manifest for commands of its own.
  bool app_permission = false;
};

/// The grants that matched a call; never empty.
using Grants = std::vector<const Grant*>;

/// The build-time permission set, laid out once at start-up and read-only afterwards. Answers
/// point into it, so it must outlive them (it lives in the application context).
class PermissionSet {
 public:
  PermissionSet(std::map<std::string, Manifest, std::less<>> manifests, ResolvedTable resolved);

  /// Whether `command` (the full command text) is granted to the calling window and webview
  /// for `origin`: the matching grants, or nothing when it is not granted.
  std::optional<Grants> check_command_access(std::string_view command, std::string_view window_label,
                                             std::string_view webview_label, const Origin& origin) const;

  /// The scope values of the scope ids of `grants`, allow and deny lists concatenated in the
  /// grants' order.
  ScopeValues command_scope_values(std::span<const Grant* const> grants) const;

  /// The global scope of `plugin` (its name without "core:"); empty lists for a plug-in without one.
  const ScopeValues& global_scope_values(std::string_view plugin) const;

  /// The manifests by key, kept beside the table; the check never reads them.
  const std::map<std::string, Manifest, std::less<>>& manifests() const { return m_manifests; }

  const ResolvedTable& resolved() const { return m_resolved; }

 private:
  std::map<std::string, Manifest, std::less<>> m_manifests;
  ResolvedTable m_resolved;
};

/// Lays out generated permission data: label and address patterns compiled, scope values parsed.
/// Fails only on data that the resolver would have rejected.
Result<PermissionSet> build_permission_set(const PermissionData& data);

/// The program's own permission set, from the table resolved at build time. Called once, while
/// the application context is built.
PermissionSet build_permission_set();

}  // namespace zephrune::acl
