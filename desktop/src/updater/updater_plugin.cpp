// The updater's commands. Network and disk work runs on the worker that runs the command; the
// resource tables and windows are touched on the main thread.
#include "updater/updater_plugin.h"

#include <optional>

#include "app/application.h"
#include "app/installer_kind.h"
#include "app/starting_executable.h"
#include "channel/channel.h"
#include "channel/errors.h"
#include "updater/check.h"
#include "updater/download.h"
#include "updater/installer.h"
#include "updater/on_main.h"
#include "updater/signature.h"

namespace zephrune::updater {

namespace {

// Adds `resource` to the calling webview's table; nothing when the webview has gone.
std::optional<std::uint32_t> add_to_webview(const channel::Invoke& invoke,
                                            std::shared_ptr<channel::Resource> resource) {
  // on_main runs the lambda on the main thread and returns its result here. The resource moves
  // into the table, and nullopt comes back when the webview's label no longer has a table.
  return on_main(*invoke.host, [&]() -> std::optional<std::uint32_t> {
    channel::ResourceTable* table = invoke.host->webview_resources(invoke.webview_label);
    if (table == nullptr) return std::nullopt;
    return table->add(std::move(resource));
  });
}

// The handle of type T under `rid` in the calling webview's table, or nullptr.
template <class T>
std::shared_ptr<T> find_in_webview(const channel::Invoke& invoke, std::uint32_t rid) {
  // dynamic_pointer_cast yields nullptr when the rid holds another type, such as a DownloadedBytes
  // rid passed as an update rid. Callers then report an invalid resource id.
  return on_main(*invoke.host, [&]() -> std::shared_ptr<T> {
    channel::ResourceTable* table = invoke.host->webview_resources(invoke.webview_label);
    return table == nullptr ? nullptr : std::dynamic_pointer_cast<T>(table->get(rid));
  });
}

// "headers" is an array of [name, value] pairs, for example [["Accept","application/json"]]. An
// absent argument gives an empty list.
Result<std::vector<std::pair<std::string, std::string>>> read_header_pairs(const channel::Invoke& invoke) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const auto value = invoke.optional_arg("headers");
  if (!value) return pairs;
  if (!value->is_array()) return invoke.invalid_arg("headers", channel::unexpected_type(*value, "a sequence"));
  for (const auto& pair : *value) {
    // Each entry must be exactly two strings, so ["Accept"] or ["Accept", 1] is rejected under the
    // "headers" name.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return invoke.invalid_arg("headers", channel::unexpected_type(pair, "a tuple of size 2"));
    }
    pairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return pairs;
}

Result<std::optional<std::uint64_t>> read_u64(const channel::Invoke& invoke, std::string_view key) {
  const auto value = invoke.optional_arg(key);
  if (!value) return std::optional<std::uint64_t>();
  // Only unsigned integers pass: -1 or 1.5 for "timeout" fails.
  if (!value->is_number_unsigned()) return invoke.invalid_arg(key, channel::unexpected_type(*value, "u64"));
  return std::optional<std::uint64_t>(value->get<std::uint64_t>());
}

// An absent argument gives an empty optional, which leaves the record's own value untouched.
Result<std::optional<bool>> read_bool(const channel::Invoke& invoke, std::string_view key) {
  const auto value = invoke.optional_arg(key);
  if (!value) return std::optional<bool>();
  if (!value->is_boolean()) return invoke.invalid_arg(key, channel::unexpected_type(*value, "a boolean"));
  return std::optional<bool>(value->get<bool>());
}

/// The bytes of a downloaded package, kept for a later install.
struct DownloadedBytes : channel::Resource {
  PackageBytes bytes;
};

class UpdaterPlugin final : public app::Plugin {
 public:
  // "download" and "download_and_install" share download(), and differ only in then_install.
  UpdaterPlugin() : Plugin("updater") {
    add_command("check", channel::CommandKind::async, [this](const channel::Invoke& invoke) { return check(invoke); });
    add_command("download_and_install", channel::CommandKind::async,
                [this](const channel::Invoke& invoke) { return download(invoke, /*then_install=*/true); });
    add_command("download", channel::CommandKind::async,
                [this](const channel::Invoke& invoke) { return download(invoke, /*then_install=*/false); });
    add_command("install", channel::CommandKind::async,
                [this](const channel::Invoke& invoke) { return install(invoke); });
  }

  // m_app is set before the null check, so the application is known even without an updater
  // section. check() dereferences it, so setup must run before any command.
  Status setup(app::Application& app, const nlohmann::ordered_json& section) override {
    m_app = &app;
    if (section.is_null()) return ok_status();
    Result<UpdaterSettings> settings = parse_updater_settings(section);
    if (!settings) {
      return Error{"Error deserializing 'plugins.updater' within your Zephrune configuration: " + settings.message()};
    }
    m_state.settings = std::move(*settings);
    // These values are captured once here, and state() hands out a copy of them on each check.
    m_state.running_version = app.context().package_info.version;
    m_state.product_name = app.context().package_info.name;
    m_state.arguments = app.captured_arguments();
    m_state.executable_path = app::starting_executable_path();
    return ok_status();
  }

 private:
  // A copy is returned so that the installer kind read for this call never changes m_state.
  UpdaterState state() const {
    UpdaterState state = m_state;
    // The packager may have written the kind into the file: read it on every use.
    if (auto kind = app::read_installer_kind()) state.installer_kind = std::string(*kind);
    return state;
  }

  // All arguments are validated before any network work, and the first bad one ends the call.
  Result<channel::Json> check(const channel::Invoke& invoke) {
    CheckOptions options;
    auto pairs = read_header_pairs(invoke);
    if (!pairs) return pairs.error();
    options.headers = std::move(*pairs);
    auto timeout = read_u64(invoke, "timeout");
    if (!timeout) return timeout.error();
    options.timeout_ms = *timeout;
    auto proxy = invoke.optional_string_arg("proxy");
    if (!proxy) return proxy.error();
    options.proxy = *proxy;
    auto target = invoke.optional_string_arg("target");
    if (!target) return target.error();
    options.target = *target;

    // An empty optional means no update is offered, which reaches the webview as JSON null.
    Result<std::optional<UpdateRecord>> found = check_for_update(state(), options);
    if (!found) return found.error();
    if (!*found) return nullptr;

    // The record is shared so that the table entry and any later lookups by rid see the same
    // object.
    auto record = std::make_shared<UpdateRecord>(std::move(**found));
    app::Application& app = *m_app;
    // before_exit is passed through hand_off to the installer. It runs the application's exit
    // cleanup on the main loop and captures the Application by reference.
    record->before_exit = [&app] {
      on_main(app.event_loop(), [&app] {
        app.exit_cleanup();
        return 0;
      });
    };
    // The new rid goes back to the webview inside update_handle, and later download or install
    // calls name the record by it.
    const std::optional<std::uint32_t> rid = add_to_webview(invoke, record);
    if (!rid) return Error{channel::kWebviewGone};
    return channel::Json(update_handle(*rid, *record));
  }

  Result<channel::Json> download(const channel::Invoke& invoke, bool then_install) {
    // All arguments are parsed before the record lookup, so a bad argument is reported even when
    // the rid is also wrong.
    auto rid = invoke.u32_arg("rid");
    if (!rid) return rid.error();
    auto channel = channel::Channel::from_arg(invoke, "onEvent");
    if (!channel) return channel.error();
    auto pairs = read_header_pairs(invoke);
    if (!pairs) return pairs.error();
    auto timeout = read_u64(invoke, "timeout");
    if (!timeout) return timeout.error();
    auto restart = read_bool(invoke, "restartAfterInstall");
    if (!restart) return restart.error();

    std::shared_ptr<UpdateRecord> found = find_in_webview<UpdateRecord>(invoke, *rid);
    if (!found) return Error{channel::invalid_resource_id(*rid)};
    // The options apply to this call's copy; the record in the table stays as it is.
    UpdateRecord record = *found;
    // read_header_pairs gives an empty list both for an absent argument and for "headers": [].
    // Checking the raw argument keeps the record's headers in the first case and clears them in
    // the second.
    if (invoke.optional_arg("headers")) {
      auto headers = convert_headers(*pairs);
      if (!headers) return headers.error();
      record.headers = std::move(*headers);
    }
    // A timeout or restart flag given on this call overrides the record's value only for this
    // copy.
    if (*timeout) record.timeout_ms = *timeout;
    if (*restart) record.restart_after_install = **restart;

    // Progress events go out on the caller's channel while the download runs. "Finished" is sent
    // once the bytes are in, before the signature check.
    Result<PackageBytes> package = download_package(record, [&](const channel::Json& event) { channel->send(event); });
    if (!package) return package.error();
    channel->send(channel::Json{{"event", "Finished"}});
    // The signature is checked before the bytes are either stored or installed.
    if (Status verified = verify(record, package->bytes()); !verified) {
      return verified.error();
    }

    // Without install, the verified bytes are stored and their rid is returned as a plain JSON
    // number, for later use as "bytesRid".
    if (!then_install) {
      auto bytes = std::make_shared<DownloadedBytes>();
      bytes->bytes = std::move(*package);
      const std::optional<std::uint32_t> stored = add_to_webview(invoke, std::move(bytes));
      if (!stored) return Error{channel::kWebviewGone};
      return *stored;
    }
    // hand_off builds the install request from this call's record copy, so any header, timeout or
    // restart overrides apply.
    if (Status installed = hand_off(record, package->bytes()); !installed) {
      return installed.error();
    }
    return nullptr;
  }

  // Two rids are needed: the update record from check and the bytes from download. Each is looked
  // up with its own type.
  Result<channel::Json> install(const channel::Invoke& invoke) {
    auto update_rid = invoke.u32_arg("updateRid");
    if (!update_rid) return update_rid.error();
    auto bytes_rid = invoke.u32_arg("bytesRid");
    if (!bytes_rid) return bytes_rid.error();
    auto restart = read_bool(invoke, "restartAfterInstall");
    if (!restart) return restart.error();
    std::shared_ptr<UpdateRecord> found = find_in_webview<UpdateRecord>(invoke, *update_rid);
    if (!found) return Error{channel::invalid_resource_id(*update_rid)};
    auto bytes = find_in_webview<DownloadedBytes>(invoke, *bytes_rid);
    if (!bytes) return Error{channel::invalid_resource_id(*bytes_rid)};
    // The stored record is copied so that the restart override does not change it for later calls.
    UpdateRecord record = *found;
    if (*restart) record.restart_after_install = **restart;
    // The signature is checked again before anything is written.
    if (Status verified = verify(record, bytes->bytes.bytes()); !verified) {
      return verified.error();
    }
    if (Status installed = hand_off(record, bytes->bytes.bytes()); !installed) {
      return installed.error();
    }
    return nullptr;
  }

  // The public key and the require-signed-version rule come from the settings copy held in the
  // record, not from m_state.
  static Status verify(const UpdateRecord& record, std::span<const std::uint8_t> package) {
    return verify_update_signature(record.settings.pubkey, record.signature, record.offered_version,
                                   record.settings.require_signed_version, package);
  }

  // The request carries Windows install mode and arguments only when the settings held a "windows"
  // section. Otherwise InstallRequest keeps its own defaults.
  static Status hand_off(const UpdateRecord& record, std::span<const std::uint8_t> package) {
    InstallRequest request;
    request.product_name = record.product_name;
    request.version = record.offered_version;
    if (record.settings.windows) {
      request.install_mode = record.settings.windows->install_mode;
      request.installer_args = record.settings.windows->installer_args;
    }
    request.current_args = record.arguments;
    request.restart_after_install = record.restart_after_install;
    request.before_exit = record.before_exit;
    // A default-constructed InstallerPlatform is passed.
    return install_update(request, package, InstallerPlatform{});
  }

  // m_state is filled by setup and only read afterwards, through the copy that state() makes.
  UpdaterState m_state;
  app::Application* m_app = nullptr;
};

}  // namespace

// A new plug-in is returned each time; its settings stay empty until setup runs.
std::unique_ptr<app::Plugin> make_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace zephrune::updater
