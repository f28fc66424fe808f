// Laying out the generated permission data and checking calls against the resolved table.
#include "acl/permission_set.h"

#include <cassert>
#include <utility>

namespace zephrune::acl {
namespace {

// Parsing does not throw; a malformed text yields a discarded value, which is not an array, so bad
// JSON and non-array JSON get the same error quoting the text.
Result<std::vector<nlohmann::json>> parse_scope_list(std::string_view text) {
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array()) return Error{"scope values are not a JSON array: " + std::string(text)};
  std::vector<nlohmann::json> values;
  for (auto& value : parsed) values.push_back(std::move(value));
  return values;
}

// Allow is parsed first, so when both lists are bad the allow list's error is the one returned.
Result<ScopeValues> parse_scope(std::string_view allow, std::string_view deny) {
  auto allow_values = parse_scope_list(allow);
  if (!allow_values) return allow_values.error();
  auto deny_values = parse_scope_list(deny);
  if (!deny_values) return deny_values.error();
  return ScopeValues{std::move(*allow_values), std::move(*deny_values)};
}

// Stops at the first pattern that does not compile and returns that compile error; no partial list
// is returned.
Result<std::vector<util::GlobPattern>> compile_all(std::span<const std::string_view> patterns) {
  std::vector<util::GlobPattern> compiled;
  for (std::string_view pattern : patterns) {
    auto glob = util::GlobPattern::compile(pattern);
    if (!glob) return glob.error();
    compiled.push_back(std::move(*glob));
  }
  return compiled;
}

// A record without remote_url leaves context.remote_url empty, which ExecutionContext::matches
// reads as local content only.
Result<std::vector<Grant>> build_grants(std::span<const GrantRecord> records) {
  std::vector<Grant> grants;
  for (const GrantRecord& record : records) {
    Grant grant;
    if (record.remote_url) {
      auto url = util::GlobPattern::compile(*record.remote_url);
      if (!url) return url.error();
      grant.context.remote_url = std::move(*url);
    }
    auto windows = compile_all(record.windows);
    if (!windows) return windows.error();
    auto webviews = compile_all(record.webviews);
    if (!webviews) return webviews.error();
    grant.windows = std::move(*windows);
    grant.webviews = std::move(*webviews);
    grant.scope_id = record.scope_id;
    grants.push_back(std::move(grant));
  }
  return grants;
}

// One grant that fails to build fails the whole map, and with it build_permission_set.
Result<CommandMap> build_command_map(std::span<const CommandRecord> records) {
  CommandMap map;
  for (const CommandRecord& record : records) {
    auto grants = build_grants(record.grants);
    if (!grants) return grants.error();
    map.emplace(record.command, std::move(*grants));
  }
  return map;
}

std::vector<std::string> to_strings(std::span<const std::string_view> views) { return {views.begin(), views.end()}; }

Result<Manifest> build_manifest(const ManifestRecord& record) {
  Manifest manifest;
  manifest.default_set = NamedSet{std::string(record.default_set.identifier),
                                  std::string(record.default_set.description), to_strings(record.default_set.members)};
  for (const PermissionRecord& p : record.permissions) {
    Permission permission{std::string(p.identifier), to_strings(p.allowed_commands), to_strings(p.denied_commands),
                          std::nullopt, std::nullopt};
    // Scope lists are parsed only when present, so an absent list stays nullopt rather than
    // becoming an empty array.
    if (p.scope_allow) {
      auto allow = parse_scope_list(*p.scope_allow);
      if (!allow) return allow.error();
      permission.scope_allow = std::move(*allow);
    }
    if (p.scope_deny) {
      auto deny = parse_scope_list(*p.scope_deny);
      if (!deny) return deny.error();
      permission.scope_deny = std::move(*deny);
    }
    manifest.permissions.emplace(permission.identifier, std::move(permission));
  }
  return manifest;
}

// An empty pattern list matches no label.
bool any_matches(const std::vector<util::GlobPattern>& patterns, std::string_view label) {
  for (const auto& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

}  // namespace

// Without remote_url, only local content matches; with it, the origin must be remote and its URL
// must match the glob.
bool ExecutionContext::matches(const Origin& origin) const {
  if (!remote_url) return origin.kind == Origin::Kind::local;
  return origin.kind == Origin::Kind::remote && remote_url->matches(origin.url);
}

PermissionSet::PermissionSet(std::map<std::string, Manifest, std::less<>> manifests, ResolvedTable resolved)
    : m_manifests(std::move(manifests)), m_resolved(std::move(resolved)) {}

std::optional<Grants> PermissionSet::check_command_access(std::string_view command, std::string_view window_label,
                                                          std::string_view webview_label, const Origin& origin) const {
  // A deny for the origin wins over any allow, whatever the labels.
  if (const auto denied = m_resolved.denied.find(command); denied != m_resolved.denied.end()) {
    for (const Grant& grant : denied->second) {
      if (grant.context.matches(origin)) return std::nullopt;
    }
  }
  // A command with no allow entry is refused even when nothing denies it.
  const auto allowed = m_resolved.allowed.find(command);
  if (allowed == m_resolved.allowed.end()) return std::nullopt;
  Grants kept;
  for (const Grant& grant : allowed->second) {
    if (!grant.context.matches(origin)) continue;
    // Either label is enough: a grant with windows ["main"] and no webview patterns passes a call
    // from window "main" whatever its webview label.
    if (any_matches(grant.webviews, webview_label) || any_matches(grant.windows, window_label)) {
      // kept holds pointers into this set's resolved table, so the grants must not outlive the
      // PermissionSet.
      kept.push_back(&grant);
    }
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

// Values are appended in grant order; a grant without a scope id, or with an id missing from the
// table, adds nothing, and repeated ids add their values again.
ScopeValues PermissionSet::command_scope_values(std::span<const Grant* const> grants) const {
  ScopeValues values;
  for (const Grant* grant : grants) {
    if (!grant->scope_id) continue;
    const auto scope = m_resolved.command_scopes.find(*grant->scope_id);
    if (scope == m_resolved.command_scopes.end()) continue;
    values.allow.insert(values.allow.end(), scope->second.allow.begin(), scope->second.allow.end());
    values.deny.insert(values.deny.end(), scope->second.deny.begin(), scope->second.deny.end());
  }
  return values;
}

const ScopeValues& PermissionSet::global_scope_values(std::string_view plugin) const {
  // A static empty value, so the reference returned for an unknown plug-in stays valid after the
  // call.
  static const ScopeValues kNone;
  const auto scope = m_resolved.global_scopes.find(plugin);
  return scope == m_resolved.global_scopes.end() ? kNone : scope->second;
}

// Manifests are built first, then the allowed and denied maps, then the command and global scopes;
// the first record that fails stops the build with its error.
Result<PermissionSet> build_permission_set(const PermissionData& data) {
  std::map<std::string, Manifest, std::less<>> manifests;
  for (const ManifestRecord& record : data.manifests) {
    auto manifest = build_manifest(record);
    if (!manifest) return manifest.error();
    manifests.emplace(record.key, std::move(*manifest));
  }

  ResolvedTable resolved;
  auto allowed = build_command_map(data.allowed);
  if (!allowed) return allowed.error();
  auto denied = build_command_map(data.denied);
  if (!denied) return denied.error();
  resolved.allowed = std::move(*allowed);
  resolved.denied = std::move(*denied);
  for (const CommandScopeRecord& record : data.command_scopes) {
    auto scope = parse_scope(record.allow, record.deny);
    if (!scope) return scope.error();
    resolved.command_scopes.emplace(record.id, std::move(*scope));
  }
  for (const GlobalScopeRecord& record : data.global_scopes) {
    auto scope = parse_scope(record.allow, record.deny);
    if (!scope) return scope.error();
    resolved.global_scopes.emplace(record.plugin, std::move(*scope));
  }
  resolved.app_permission = data.app_permission;
  return PermissionSet(std::move(manifests), std::move(resolved));
}

// Builds from the generated kPermissionData; the assert checks the result only when assertions are
// enabled.
PermissionSet build_permission_set() {
  auto built = build_permission_set(kPermissionData);
  assert(built.ok() && "the resolver checks every pattern and scope list before it writes the table");
  return std::move(built).value();
}

}  // namespace zephrune::acl
