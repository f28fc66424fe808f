// The check on every call, the command channel's permission step, and the routing split.
#include "acl/command_access.h"

#include <gtest/gtest.h>

#include <string>

#include "acl/permission_set.h"

namespace zephrune::acl {
namespace {

// A function-local static builds the program's own table once, on first use, and every test here
// shares it.
const PermissionSet& permissions() {
  static const PermissionSet set = build_permission_set();
  return set;
}

// The channel names its fetch command; any name serves the test as long as it is compared whole.
constexpr std::string_view kFetch = "plugin:__channel|fetch";

// The local origin and one remote origin used by most cases.
const Origin kLocal = Origin::local();
const Origin kRemote = Origin::remote("https://example.com/index.html");

TEST(AclCheck, GrantsOnlyTheTableToTheLocalMainWindow) {
  // granted means check_command_access returns a value; the command text and window label are
  // compared exactly.
  const struct {
    const char* command;
    const char* window;
    Origin origin;
    bool granted;
  } cases[] = {
      {"plugin:updater|check", "main", kLocal, true},
      {"plugin:updater|download_and_install", "main", kLocal, true},
      {"plugin:process|restart", "main", kLocal, true},
      {"plugin:opener|open_url", "main", kLocal, true},
      {"plugin:app|host_version", "main", kLocal, true},
      // Granted although nothing will handle them: routing, not the check, refuses these.
      {"plugin:tray|new", "main", kLocal, true},
      {"plugin:webview|internal_toggle_devtools", "main", kLocal, true},
      // Remote content gets nothing, whatever its address.
      {"plugin:updater|check", "main", kRemote, false},
      {"plugin:app|version", "main", Origin::remote("http://localhost/"), false},
      // Commands of existing plug-ins that the capability leaves out.
      {"plugin:process|exit", "main", kLocal, false},
      {"plugin:updater|download", "main", kLocal, false},
      {"plugin:updater|install", "main", kLocal, false},
      {"plugin:opener|open_path", "main", kLocal, false},
      {"plugin:window|set_title", "main", kLocal, false},
      {"plugin:app|exit", "main", kLocal, false},
      {"plugin:nosuch|thing", "main", kLocal, false},
      // The whole text is compared, byte for byte.
      {"plugin:opener|open_url|extra", "main", kLocal, false},
      {"plugin:opener|open_url ", "main", kLocal, false},
      {"plugin:Updater|check", "main", kLocal, false},
      {"plugin:updater|Check", "main", kLocal, false},
      {"PLUGIN:updater|check", "main", kLocal, false},
      {"updater|check", "main", kLocal, false},
      // The window label must be exactly "main".
      {"plugin:updater|check", "Main", kLocal, false},
      {"plugin:updater|check", "main2", kLocal, false},
      {"plugin:updater|check", " main", kLocal, false},
      {"plugin:updater|check", "", kLocal, false},
  };
  for (const auto& c : cases) {
    // The arguments are the command, the window label, the webview label (always "main" here) and
    // the origin. In the program's table each granted command matches exactly one grant.
    const auto grants = permissions().check_command_access(c.command, c.window, "main", c.origin);
    EXPECT_EQ(grants.has_value(), c.granted) << c.command << " from window \"" << c.window << "\"";
    if (grants) {
      EXPECT_EQ(grants->size(), 1u) << c.command;
    }
  }
}

TEST(AclCheck, WebviewLabelAloneGrantsNothingWithoutAWebviewPattern) {
  // The window label is the one that counts: window "other" with webview "main" is refused, while
  // window "main" with webview "other" is granted.
  EXPECT_FALSE(permissions().check_command_access("plugin:updater|check", "other", "main", kLocal).has_value());
  EXPECT_TRUE(permissions().check_command_access("plugin:updater|check", "main", "other", kLocal).has_value());
}

TEST(AclCheck, GrantedCommandsCarryNoCommandScope) {
  const auto grants = permissions().check_command_access("plugin:opener|open_url", "main", "main", kLocal);
  ASSERT_TRUE(grants.has_value());
  // The grant for open_url carries no scope, so both lists are empty.
  const ScopeValues scope = permissions().command_scope_values(*grants);
  EXPECT_TRUE(scope.allow.empty());
  EXPECT_TRUE(scope.deny.empty());
}

TEST(AclDecision, SkipsGrantsOrRefusesWithTheWholeCommandText) {
  // skipped means no check is done and no grants come back; refused comes back as an error message
  // that contains the whole command text.
  enum class Want { skipped, granted, refused };
  const struct {
    const char* command;
    const char* window;
    Origin origin;
    Want want;
  } cases[] = {
      // A bare command from the host's own page goes to the program's (empty) command table.
      {"version", "main", kLocal, Want::skipped},
      {"version", "other", kLocal, Want::skipped},
      {"", "main", kLocal, Want::skipped},
      {"version", "main", kRemote, Want::refused},
      // The fetch command is exempt from any origin and any window.
      {kFetch.data(), "main", kLocal, Want::skipped},
      {kFetch.data(), "main", kRemote, Want::skipped},
      {kFetch.data(), "other", kRemote, Want::skipped},
      {"plugin:__channel|fetch|x", "main", kRemote, Want::refused},
      {"plugin:updater|check", "main", kLocal, Want::granted},
      {"plugin:tray|new", "main", kLocal, Want::granted},
      {"plugin:updater|check", "main", kRemote, Want::refused},
      {"plugin:process|exit", "main", kLocal, Want::refused},
      {"plugin:nosuch|thing", "main", kLocal, Want::refused},
      {"plugin:opener|open_url|extra", "main", kLocal, Want::refused},
  };
  for (const auto& c : cases) {
    // The last argument names the exempt fetch command, which is compared whole, so a suffix such
    // as "|x" is checked like any other command.
    const auto decision = decide_command_access(permissions(), c.command, c.window, "main", c.origin, kFetch);
    switch (c.want) {
      case Want::skipped:
        ASSERT_TRUE(decision.ok()) << c.command << ": " << decision.message();
        EXPECT_EQ(decision->kind, CommandAccess::Kind::skipped) << c.command;
        EXPECT_TRUE(decision->grants.empty()) << c.command;
        break;
      case Want::granted:
        ASSERT_TRUE(decision.ok()) << c.command << ": " << decision.message();
        EXPECT_EQ(decision->kind, CommandAccess::Kind::granted) << c.command;
        EXPECT_EQ(decision->grants.size(), 1u) << c.command;
        break;
      case Want::refused:
        ASSERT_FALSE(decision.ok()) << c.command;
        EXPECT_EQ(decision.message(), "Command " + std::string(c.command) + " not allowed by ACL");
        break;
    }
  }
  EXPECT_EQ(decide_command_access(permissions(), "plugin:process|exit", "main", "main", kLocal, kFetch).message(),
            "Command plugin:process|exit not allowed by ACL");
}

// The plugin is the text from "plugin:" up to the first bar, and the command runs to the next bar;
// anything after that is ignored. For example "plugin:a||b" gives plugin "a" and an empty command,
// because the command ends at the second bar.
TEST(AclRouting, SplitsPluginAndCommandAtTheBars) {
  const struct {
    const char* text;
    const char* plugin;
    const char* command;
  } cases[] = {
      {"plugin:opener|open_url", "opener", "open_url"},
      {"plugin:opener|open_url|extra|more", "opener", "open_url"},
      {"plugin:tray|new", "tray", "new"},
      {"plugin:opener", "opener", ""},
      {"plugin:opener|", "opener", ""},
      {"plugin:a||b", "a", ""},
      {"plugin:|x", "", "x"},
      {"plugin:", "", ""},
  };
  for (const auto& c : cases) {
    const auto split = split_plugin_command(c.text);
    ASSERT_TRUE(split.has_value()) << c.text;
    EXPECT_EQ(split->plugin, c.plugin) << c.text;
    EXPECT_EQ(split->command, c.command) << c.text;
  }
  // These have no lowercase "plugin:" at the very start: a bare word, an empty string, the wrong
  // case, no colon, or a leading space.
  for (const char* bare : {"version", "", "Plugin:opener|open_url", "plugin", " plugin:opener|open_url"}) {
    EXPECT_FALSE(split_plugin_command(bare).has_value()) << bare;
  }
}

// Rules that the program's own table does not exercise (denies, remote grants, webview patterns,
// command scopes, the app-permission flag), on a small hand-written table.
constexpr std::string_view kMain[] = {"main"};
// "*" matches any label. "panel-[0-9]" matches a single digit only, so panel-10 fails because the
// pattern must match the whole label.
constexpr std::string_view kAnyWindow[] = {"*"};
constexpr std::string_view kPanels[] = {"panel-[0-9]"};
// Judging by the tests below, a record holds a remote address pattern (none means local content),
// window patterns, webview patterns and a command scope id.
constexpr GrantRecord kLocalMain[] = {{std::nullopt, kMain, {}, std::nullopt}};
constexpr GrantRecord kLocalAnyWindow[] = {{std::nullopt, kAnyWindow, {}, std::nullopt}};
constexpr GrantRecord kRemoteDocs[] = {{"https://docs.example.com/*", kMain, {}, std::nullopt}};
constexpr GrantRecord kWebviewPanels[] = {{std::nullopt, {}, kPanels, std::nullopt}};
// Two grants for one command, tied to scopes 1 and 2 in kCommandScopes.
constexpr GrantRecord kScoped[] = {{std::nullopt, kMain, {}, 1u}, {std::nullopt, kAnyWindow, {}, 2u}};
constexpr CommandRecord kAllowed[] = {
    {"plugin:demo|both", kLocalAnyWindow},  {"plugin:demo|denied_remote", kLocalMain},
    {"plugin:demo|panels", kWebviewPanels}, {"plugin:demo|remote", kRemoteDocs},
    {"plugin:demo|scoped", kScoped},        {"version", kLocalMain},
};
// "both" is allowed locally in any window but denied locally in main; denied_remote is denied only
// for the docs address.
constexpr CommandRecord kDenied[] = {
    {"plugin:demo|both", kLocalMain},
    {"plugin:demo|denied_remote", kRemoteDocs},
};
// Each entry gives a scope id, then its allow list and deny list as JSON text.
constexpr CommandScopeRecord kCommandScopes[] = {
    {1u, R"([{"path":"a"}])", R"([{"path":"x"}])"},
    {2u, R"([{"path":"b"}])", "[]"},
};

// The flag decides whether bare commands go through the check. The build must succeed before its
// value is moved out.
PermissionSet fixture(bool app_permission = false) {
  const PermissionData data{{}, kAllowed, kDenied, kCommandScopes, {}, app_permission};
  auto built = build_permission_set(data);
  EXPECT_TRUE(built.ok()) << built.message();
  return std::move(built).value();
}

TEST(AclCheckRules, DenyForTheOriginWinsOverAnyAllow) {
  const PermissionSet set = fixture();
  // Denied locally whatever the window: the deny's labels do not narrow it.
  EXPECT_FALSE(set.check_command_access("plugin:demo|both", "main", "main", kLocal).has_value());
  // Although "both" is allowed in every window, the local deny still refuses it here.
  EXPECT_FALSE(set.check_command_access("plugin:demo|both", "other", "other", kLocal).has_value());
  // A deny for remote content leaves the local grant alone.
  EXPECT_TRUE(set.check_command_access("plugin:demo|denied_remote", "main", "main", kLocal).has_value());
}

TEST(AclCheckRules, RemoteGrantsMatchThePageAddress) {
  const PermissionSet set = fixture();
  EXPECT_TRUE(
      set.check_command_access("plugin:demo|remote", "main", "main", Origin::remote("https://docs.example.com/guide"))
          .has_value());
  // The pattern must match the whole address, so a docs-like path on another host does not match.
  EXPECT_FALSE(set.check_command_access("plugin:demo|remote", "main", "main",
                                        Origin::remote("https://evil.example.com/docs.example.com/"))
                   .has_value());
  // A remote grant never covers local content.
  EXPECT_FALSE(set.check_command_access("plugin:demo|remote", "main", "main", kLocal).has_value());
}

TEST(AclCheckRules, WebviewPatternGrantsWhateverTheWindow) {
  const PermissionSet set = fixture();
  // The webview label "panel-3" matches whatever the window label is. Swapping the labels fails,
  // because window patterns are not consulted for this grant.
  EXPECT_TRUE(set.check_command_access("plugin:demo|panels", "any", "panel-3", kLocal).has_value());
  EXPECT_FALSE(set.check_command_access("plugin:demo|panels", "any", "panel-10", kLocal).has_value());
  EXPECT_FALSE(set.check_command_access("plugin:demo|panels", "panel-3", "main", kLocal).has_value());
}

TEST(AclCheckRules, CommandScopeValuesFollowTheMatchingGrants) {
  const PermissionSet set = fixture();
  const auto both = set.check_command_access("plugin:demo|scoped", "main", "main", kLocal);
  ASSERT_TRUE(both.has_value());
  // In window main, both the "main" grant and the "*" grant match.
  ASSERT_EQ(both->size(), 2u);
  const ScopeValues values = set.command_scope_values(*both);
  // The allow values keep grant order, a from scope 1 and then b from scope 2. Scope 2's empty
  // deny list adds nothing, leaving only x.
  EXPECT_EQ(values.allow, (std::vector<nlohmann::json>{{{"path", "a"}}, {{"path", "b"}}}));
  EXPECT_EQ(values.deny, (std::vector<nlohmann::json>{{{"path", "x"}}}));

  const auto one = set.check_command_access("plugin:demo|scoped", "other", "other", kLocal);
  ASSERT_TRUE(one.has_value());
  // In window "other" only the "*" grant matches, so only scope 2's b applies.
  EXPECT_EQ(set.command_scope_values(*one).allow, (std::vector<nlohmann::json>{{{"path", "b"}}}));
}

TEST(AclCheckRules, AppPermissionFlagSendsBareCommandsThroughTheCheck) {
  const PermissionSet checked = fixture(/*app_permission=*/true);
  // With the flag set, "version" is checked against the table and granted, instead of being
  // skipped as in the decision test.
  const auto granted = decide_command_access(checked, "version", "main", "main", kLocal, kFetch);
  ASSERT_TRUE(granted.ok());
  EXPECT_EQ(granted->kind, CommandAccess::Kind::granted);
  // "name" has no entry in the table, so it is refused.
  EXPECT_EQ(decide_command_access(checked, "name", "main", "main", kLocal, kFetch).message(),
            "Command name not allowed by ACL");
}

TEST(AclCheckRules, BuildRefusesAnInvalidPattern) {
  constexpr std::string_view kBroken[] = {"main["};
  const GrantRecord grants[] = {{std::nullopt, kBroken, {}, std::nullopt}};
  const CommandRecord allowed[] = {{"plugin:demo|x", grants}};
  // An unclosed set in a window pattern makes the whole build fail with an error, rather than
  // producing a table.
  const auto built = build_permission_set(PermissionData{{}, allowed, {}, {}, {}, false});
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.message(), "invalid glob pattern \"main[\": a set is not closed with \"]\"");
}

}  // namespace
}  // namespace zephrune::acl
