// The link opener: addresses within the URL scope go to the desktop's default handler.
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "app/application.h"
#include "app/page_scripts.h"
#include "plugins/plugins.h"
#include "util/glob.h"
#include "util/text.h"

namespace zephrune::plugins {

namespace {

/// One entry of the opener's scope, typed once from the permission set's values.
struct ScopeEntry {
  // Left empty when the value has no string "url" or its pattern fails to compile. Such an entry
  // never matches anything.
  std::optional<util::GlobPattern> url;
  /// Absent: holds only for a call that names no program. Bool: always or never. Text: that program.
  std::optional<nlohmann::json> app;

  // The address must match the URL pattern before the program rule applies. For example, an entry
  // with app "firefox" holds for with="firefox" but not for a call that names no program.
  bool matches(const std::string& address, const std::optional<std::string>& program) const {
    if (!url || !url->matches(address)) return false;
    if (!app) return !program.has_value();
    if (app->is_boolean()) return app->get<bool>();
    return app->is_string() && program && *program == app->get<std::string>();
  }
};

// Produces one entry per value, in order. A value that is not an object yields an entry with no
// URL, so it matches nothing.
std::vector<ScopeEntry> typed_entries(const std::vector<nlohmann::json>& values) {
  std::vector<ScopeEntry> out;
  for (const nlohmann::json& value : values) {
    ScopeEntry entry;
    if (value.is_object() && value.contains("url") && value["url"].is_string()) {
      if (auto pattern = util::GlobPattern::compile(value["url"].get<std::string>())) entry.url = std::move(*pattern);
    }
    if (value.is_object() && value.contains("app")) entry.app = value["app"];
    out.push_back(std::move(entry));
  }
  return out;
}

// Builds the suffix for refusal texts, such as " with firefox", or an empty string when no program
// is named.
std::string with_program(const std::optional<std::string>& program) {
  return program ? " with " + *program : std::string();
}

class OpenerPlugin final : public app::Plugin {
 public:
  explicit OpenerPlugin(std::shared_ptr<platform::Shell> shell) : Plugin("opener"), m_shell(std::move(shell)) {
    add_command("open_url", channel::CommandKind::async,
                [this](const channel::Invoke& invoke) { return open_url(invoke); });
    add_command("open_path", channel::CommandKind::async, [](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto path = invoke.string_arg("path");
      if (!path) return path.error();
      auto program = invoke.optional_string_arg("with");
      if (!program) return program.error();
      // The path scope is empty: no path may be opened.
      return Error{"Not allowed to open path " + *path + with_program(*program)};
    });
    add_command("reveal_item_in_dir", channel::CommandKind::async,
                [this](const channel::Invoke& invoke) { return reveal(invoke); });
  }

  std::optional<std::string> page_script() const override {
    return app::scripts::wrap_plugin_script(app::scripts::kOpenerClick);
  }

  // Only stores a pointer to the scope values, which scope() types later. Setup must therefore run
  // before the first open_url call.
  Status setup(app::Application& app, const nlohmann::ordered_json&) override {
    m_scope_values = &app.context().permissions.global_scope_values("opener");
    return ok_status();
  }

 private:
  struct Scope {
    std::vector<ScopeEntry> allow;
    std::vector<ScopeEntry> deny;
  };

  // The URL patterns are compiled on the first call that needs them and kept for the run.
  const Scope& scope() {
    // call_once lets concurrent first calls compile the patterns exactly once. Later calls read
    // m_scope without a lock, since it is never written again.
    std::call_once(m_scope_once, [&] {
      m_scope.allow = typed_entries(m_scope_values->allow);
      m_scope.deny = typed_entries(m_scope_values->deny);
    });
    return m_scope;
  }

  Result<channel::Json> open_url(const channel::Invoke& invoke) {
    auto url = invoke.string_arg("url");
    if (!url) return url.error();
    auto program = invoke.optional_string_arg("with");
    if (!program) return program.error();

    const Scope& allowed = scope();
    const auto matches = [&](const ScopeEntry& entry) { return entry.matches(*url, *program); };
    // A deny match wins over any allow match. With no allow entries at all, every URL is refused.
    const bool denied = std::any_of(allowed.deny.begin(), allowed.deny.end(), matches);
    if (denied || std::none_of(allowed.allow.begin(), allowed.allow.end(), matches)) {
      return Error{"Not allowed to open url " + *url + with_program(*program)};
    }
    std::optional<std::string> with = *program;
    // "inAppBrowser" is checked against the scope under its own name but is then opened without a
    // program, which means the default handler.
    if (with == "inAppBrowser") with.reset();
    if (Status opened = m_shell->open(*url, with); !opened) return opened.error();
    return nullptr;
  }

  // Groups the given paths by parent folder so each folder is revealed once with all its items, in
  // the map's sorted order. Any bad path fails the whole call before anything is revealed.
  Result<channel::Json> reveal(const channel::Invoke& invoke) {
    auto paths = invoke.string_list_arg("paths");
    if (!paths) return paths.error();
    std::map<std::string, std::vector<std::string>> by_folder;
    for (const std::string& given : *paths) {
      if (given.empty()) return Error{"path doesn't exist"};
      std::error_code error;
      const std::filesystem::path path = std::filesystem::absolute(given, error);
      if (error) return Error{util::with_os_error(error.message(), error.value())};
      if (!std::filesystem::exists(path, error)) return Error{"path doesn't exist"};
      const std::filesystem::path normal = path.lexically_normal();
      // A root such as "/" has no relative path, and so has no parent folder to show it in.
      if (!normal.has_relative_path()) return Error{"Path doesn't have a parent: " + given};
      std::filesystem::path item = normal;
      // A path with a trailing separator, like "/home/user/docs/", has an empty filename. Taking
      // its parent_path gives "/home/user/docs" as the item, so it is revealed inside
      // "/home/user".
      if (!item.has_filename()) item = item.parent_path();
      by_folder[item.parent_path().string()].push_back(item.string());
    }
    for (const auto& [folder, items] : by_folder) {
      // The desktop's answer for one folder does not stop the others.
      (void)m_shell->reveal(folder, items);
    }
    return nullptr;
  }

  std::shared_ptr<platform::Shell> m_shell;
  // The permission set's scope of this plug-in, read when the plug-in is set up.
  const acl::ScopeValues* m_scope_values = nullptr;
  std::once_flag m_scope_once;
  Scope m_scope;
};

}  // namespace

// The shell is shared with the plug-in, which uses it both to open URLs and to reveal items.
std::unique_ptr<app::Plugin> make_opener_plugin(std::shared_ptr<platform::Shell> shell) {
  return std::make_unique<OpenerPlugin>(std::move(shell));
}

}  // namespace zephrune::plugins
