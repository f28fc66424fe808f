// The compiled-in permission set: the manifests and the table resolved from the one capability.
#include "acl/permission_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace zephrune::acl {
namespace {

// The permission set is built once, on first use, and shared by every test in this binary.
// Initialising a function-local static is thread-safe in C++.
const PermissionSet& permissions() {
  static const PermissionSet set = build_permission_set();
  return set;
}

// Gathers every command named on either the allow or the deny side of any permission in the
// manifest. std::set removes duplicates, so each command is checked once.
std::set<std::string> commands_of(const Manifest& manifest) {
  std::set<std::string> commands;
  for (const auto& [identifier, permission] : manifest.permissions) {
    commands.insert(permission.allowed_commands.begin(), permission.allowed_commands.end());
    commands.insert(permission.denied_commands.begin(), permission.denied_commands.end());
  }
  return commands;
}

// Turns a command name into its identifier form. For example, "open_url" becomes "open-url", which
// gives the keys "allow-open-url" and "deny-open-url".
std::string dashed(std::string name) {
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// Every default set must be called "default", have an empty description and be non-empty. Outside
// "core", its members must be keys of the same manifest's permissions map.
TEST(PermissionTable, EachManifestsDefaultSetNamesOnlyItsOwnPermissions) {
  for (const auto& [key, manifest] : permissions().manifests()) {
    EXPECT_EQ(manifest.default_set.identifier, "default") << key;
    EXPECT_EQ(manifest.default_set.description, "") << key;
    EXPECT_FALSE(manifest.default_set.members.empty()) << key;
    if (key == "core") continue;  // the core set gathers the core plug-ins' default sets
    for (const auto& member : manifest.default_set.members) {
      EXPECT_TRUE(manifest.permissions.count(member) == 1) << key << ": " << member;
    }
  }
}

// For each command, exactly two permissions must exist: "allow-<dashed>" names only that command
// as allowed, and "deny-<dashed>" names only that command as denied. Each permission's identifier
// must equal its map key. No permission may carry a scope, except the opener's
// "allow-default-urls".
TEST(PermissionTable, EveryCommandHasExactlyItsAllowAndDenyPermission) {
  for (const auto& [key, manifest] : permissions().manifests()) {
    for (const std::string& command : commands_of(manifest)) {
      const auto allow = manifest.permissions.find("allow-" + dashed(command));
      const auto deny = manifest.permissions.find("deny-" + dashed(command));
      ASSERT_NE(allow, manifest.permissions.end()) << key << " " << command;
      ASSERT_NE(deny, manifest.permissions.end()) << key << " " << command;
      EXPECT_EQ(allow->second.allowed_commands, std::vector<std::string>{command});
      EXPECT_TRUE(allow->second.denied_commands.empty());
      EXPECT_EQ(deny->second.denied_commands, std::vector<std::string>{command});
      EXPECT_TRUE(deny->second.allowed_commands.empty());
    }
    for (const auto& [identifier, permission] : manifest.permissions) {
      EXPECT_EQ(permission.identifier, identifier);
      if (key == "opener" && identifier == "allow-default-urls") continue;
      EXPECT_FALSE(permission.scope_allow.has_value()) << key << " " << identifier;
      EXPECT_FALSE(permission.scope_deny.has_value()) << key << " " << identifier;
    }
  }
  // Spot-checks a long name: every underscore in "set_as_windows_menu_for_nsapp" becomes a dash,
  // not just the first one.
  const Manifest& menu = permissions().manifests().find("core:menu")->second;
  EXPECT_EQ(menu.permissions.at("allow-set-as-windows-menu-for-nsapp").allowed_commands,
            std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
}

// The members are compared as stored vectors, so a sorted or otherwise reordered default set
// fails. The long window set is checked only at its two ends.
TEST(PermissionTable, DefaultSetsKeepTheirStoredOrder) {
  const auto& manifests = permissions().manifests();
  EXPECT_EQ(manifests.find("core")->second.default_set.members,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(manifests.find("core:app")->second.default_set.members,
            (std::vector<std::string>{"allow-version", "allow-name", "allow-host-version", "allow-identifier",
                                      "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                                      "allow-supports-multiple-windows"}));
  EXPECT_EQ(manifests.find("opener")->second.default_set.members,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
  EXPECT_EQ(manifests.find("updater")->second.default_set.members,
            (std::vector<std::string>{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
  const auto& window = manifests.find("core:window")->second.default_set.members;
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
}

// The four URL scope entries are objects, each with a single "url" key. Comparing vectors means
// the order mailto, tel, http, https is part of the expectation. These same patterns appear as
// rows in the glob test.
const std::vector<nlohmann::json> kDefaultUrls = {
    {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};

// This permission grants no command and only adds allow-side URL scope entries.
TEST(PermissionTable, OpenerDefaultUrlsCarriesOnlyTheUrlScope) {
  const Manifest& opener = permissions().manifests().find("opener")->second;
  const Permission& urls = opener.permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.allowed_commands.empty());
  EXPECT_TRUE(urls.denied_commands.empty());
  ASSERT_TRUE(urls.scope_allow.has_value());
  EXPECT_EQ(*urls.scope_allow, kDefaultUrls);
  EXPECT_FALSE(urls.scope_deny.has_value());
}

// Every allowed command must resolve to exactly one local grant: no remote URL, a single window
// pattern "main", no webview patterns and no per-command scope id. The table must also hold no
// denials, no command scopes and one global scope keyed "opener", with app_permission false.
TEST(PermissionTable, ResolvedTableGrantsEachCommandOnceToLocalMain) {
  const ResolvedTable& table = permissions().resolved();
  for (const auto& [command, grants] : table.allowed) {
    ASSERT_EQ(grants.size(), 1u) << command;
    const Grant& grant = grants.front();
    EXPECT_FALSE(grant.context.remote_url.has_value()) << command;
    ASSERT_EQ(grant.windows.size(), 1u) << command;
    EXPECT_EQ(grant.windows.front().text(), "main");
    EXPECT_TRUE(grant.webviews.empty()) << command;
    EXPECT_FALSE(grant.scope_id.has_value()) << command;
  }
  EXPECT_TRUE(table.denied.empty());
  EXPECT_TRUE(table.command_scopes.empty());
  ASSERT_EQ(table.global_scopes.size(), 1u);
  EXPECT_EQ(table.global_scopes.begin()->first, "opener");
  EXPECT_FALSE(table.app_permission);
}

TEST(PermissionTable, GrantsTheListedCommandsPerPlugin) {
  const auto& manifests = permissions().manifests();
  // For menu, path and tray, every command their manifest names is expected, so these three sets
  // come from the manifests rather than being listed.
  const auto all_of = [&](const char* key) { return commands_of(manifests.find(key)->second); };
  const std::pair<std::string, std::set<std::string>> expected[] = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "host_version", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", all_of("core:menu")},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path", all_of("core:path")},
      {"process", {"restart"}},
      {"resources", {"close"}},
      {"tray", all_of("core:tray")},
      {"updater", {"check", "download_and_install"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "theme",
        "title",
        "activity_name",
        "scene_identifier"}},
  };

  // Granted keys take the form "plugin:<plugin>|<command>", for example "plugin:event|emit_to".
  // Comparing two sets ignores order, but both a missing grant and an extra grant fail the test.
  std::set<std::string> granted;
  for (const auto& [command, grants] : permissions().resolved().allowed) granted.insert(command);
  std::set<std::string> wanted;
  for (const auto& [plugin, commands] : expected) {
    for (const auto& command : commands) wanted.insert("plugin:" + plugin + "|" + command);
  }
  EXPECT_EQ(granted, wanted);
}

TEST(PermissionTable, GlobalScopeOfTheOpenerIsTheFourUrlEntries) {
  // Lookup is by exact key. A prefixed key ("core:opener"), a different case ("Opener"), another
  // plugin or the empty string each give empty allow and deny lists rather than an error.
  const ScopeValues& opener = permissions().global_scope_values("opener");
  EXPECT_EQ(opener.allow, kDefaultUrls);
  EXPECT_TRUE(opener.deny.empty());
  for (const char* other : {"updater", "core:opener", "Opener", ""}) {
    const ScopeValues& none = permissions().global_scope_values(other);
    EXPECT_TRUE(none.allow.empty()) << other;
    EXPECT_TRUE(none.deny.empty()) << other;
  }
}

}  // namespace
}  // namespace zephrune::acl
