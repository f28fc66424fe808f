// Build-time resolver: reads the plug-in manifests and the capabilities, checks them, resolves the
// granted commands and scopes, and writes the permission data as C++ constants.
//
// Usage: zephrune-resolve-permissions <out.cpp> <manifests folder> <capabilities folder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "output_file.h"
#include "util/glob.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

struct Permission {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
  std::optional<json> scope_allow;
  std::optional<json> scope_deny;
};

struct NamedSet {
  std::string description;
  std::vector<std::string> members;
};

struct Manifest {
  std::string key;
  std::string plugin;  // the key without "core:"
  NamedSet default_set;
  std::map<std::string, Permission> permissions;
};

struct Capability {
  std::string source;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = false;
  std::vector<std::string> remote;
  std::vector<std::string> permissions;
};

struct Grant {
  std::optional<std::string> remote_url;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::optional<std::uint64_t> scope_id;

  auto operator<=>(const Grant&) const = default;
};

struct ScopeLists {
  json allow = json::array();
  json deny = json::array();
};

struct Resolved {
  std::map<std::string, std::vector<Grant>> allowed;
  std::map<std::string, std::vector<Grant>> denied;
  std::map<std::uint64_t, ScopeLists> command_scopes;
  std::map<std::string, ScopeLists> global_scopes;
};

json read_json(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  json parsed = json::parse(in, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  if (parsed.is_discarded()) fail(path.string() + ": not valid JSON");
  if (!parsed.is_object()) fail(path.string() + ": expected a JSON object");
  return parsed;
}

// Unknown fields are refused so that a misspelt field fails the build instead of granting less.
void expect_fields(const json& object, const std::set<std::string>& allowed, const std::string& where) {
  for (const auto& [name, value] : object.items()) {
    if (!allowed.contains(name)) fail(where + ": unknown field \"" + name + "\"");
  }
}

std::vector<std::string> string_list(const json& object, const std::string& field, const std::string& where) {
  if (!object.contains(field)) fail(where + ": missing \"" + field + "\"");
  const json& list = object.at(field);
  if (!list.is_array()) fail(where + ": \"" + field + "\" must be a list of texts");
  std::vector<std::string> texts;
  for (const json& item : list) {
    if (!item.is_string()) fail(where + ": \"" + field + "\" must be a list of texts");
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

void check_pattern(const std::string& pattern, const std::string& where) {
  auto compiled = zephrune::util::GlobPattern::compile(pattern);
  if (!compiled) fail(where + ": " + compiled.message());
}

// The opener reads "url" entries as glob patterns on the first click; a bad one is caught here.
void check_scope_values(const json& values, const std::string& where) {
  if (!values.is_array()) fail(where + ": scope values must be a list");
  for (const json& value : values) {
    if (value.is_object() && value.contains("url")) {
      if (!value.at("url").is_string()) fail(where + ": \"url\" must be a text");
      check_pattern(value.at("url").get<std::string>(), where);
    }
  }
}

bool is_command_name(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string dashed(std::string name) {
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

Manifest read_manifest(const fs::path& path) {
  const std::string where = path.filename().string();
  const json doc = read_json(path);
  expect_fields(doc, {"key", "commands", "default", "scopes"}, where);
  if (!doc.contains("key") || !doc.at("key").is_string() || doc.at("key").get<std::string>().empty()) {
    fail(where + ": \"key\" must be a non-empty text");
  }
  Manifest manifest;
  manifest.key = doc.at("key").get<std::string>();
  manifest.plugin = manifest.key.starts_with("core:") ? manifest.key.substr(5) : manifest.key;

  // Every command gets exactly its allow- and deny- permission, so they are derived, never written.
  for (const std::string& command : string_list(doc, "commands", where)) {
    if (!is_command_name(command)) fail(where + ": \"" + command + "\" is not a command name");
    const std::string allow = "allow-" + dashed(command);
    const std::string deny = "deny-" + dashed(command);
    if (manifest.permissions.contains(allow)) fail(where + ": command \"" + command + "\" listed twice");
    manifest.permissions[allow].allowed = {command};
    manifest.permissions[deny].denied = {command};
  }

  if (doc.contains("scopes")) {
    const json& scopes = doc.at("scopes");
    if (!scopes.is_object()) fail(where + ": \"scopes\" must be an object");
    for (const auto& [identifier, lists] : scopes.items()) {
      const std::string scope_where = where + ": scope permission \"" + identifier + "\"";
      if (manifest.permissions.contains(identifier)) fail(scope_where + " clashes with a command permission");
      if (!lists.is_object()) fail(scope_where + " must be an object");
      expect_fields(lists, {"allow", "deny"}, scope_where);
      if (!lists.contains("allow") && !lists.contains("deny")) fail(scope_where + " carries no scope");
      Permission& permission = manifest.permissions[identifier];
      if (lists.contains("allow")) {
        check_scope_values(lists.at("allow"), scope_where);
        permission.scope_allow = lists.at("allow");
      }
      if (lists.contains("deny")) {
        check_scope_values(lists.at("deny"), scope_where);
        permission.scope_deny = lists.at("deny");
      }
    }
  }

  manifest.default_set.members = string_list(doc, "default", where);
  return manifest;
}

Capability read_capability(const fs::path& path) {
  const std::string where = path.filename().string();
  const json doc = read_json(path);
  expect_fields(doc, {"identifier", "description", "windows", "webviews", "local", "remote", "permissions"}, where);
  Capability capability;
  capability.source = where;
  capability.windows = string_list(doc, "windows", where);
  capability.webviews = string_list(doc, "webviews", where);
  capability.remote = string_list(doc, "remote", where);
  capability.permissions = string_list(doc, "permissions", where);
  if (!doc.contains("local") || !doc.at("local").is_boolean()) fail(where + ": \"local\" must be true or false");
  capability.local = doc.at("local").get<bool>();
  for (const auto& pattern : capability.windows) check_pattern(pattern, where);
  for (const auto& pattern : capability.webviews) check_pattern(pattern, where);
  for (const auto& pattern : capability.remote) check_pattern(pattern, where);
  if (!capability.local && capability.remote.empty()) fail(where + ": applies to no content (local or remote)");
  if (capability.windows.empty() && capability.webviews.empty()) fail(where + ": applies to no window or webview");
  return capability;
}

class Resolver {
 public:
  explicit Resolver(std::map<std::string, Manifest> manifests) : m_manifests(std::move(manifests)) {}

  const std::map<std::string, Manifest>& manifests() const { return m_manifests; }

  // Every member of every default set must name something, even in a set that no capability uses.
  void check_sets() {
    for (const auto& [key, manifest] : m_manifests) {
      std::vector<const Permission*> ignored;
      std::set<std::string> seen;
      std::vector<std::string> expanding;
      expand_set(manifest, "default", ignored, seen, expanding);
    }
  }

  void add(const Capability& capability) {
    std::vector<const Permission*> reached;
    std::set<std::string> seen;
    std::vector<std::string> expanding;
    for (const std::string& reference : capability.permissions) {
      const std::size_t colon = reference.rfind(':');
      if (colon == std::string::npos) fail(capability.source + ": \"" + reference + "\" names no plug-in");
      expand(reference.substr(0, colon), reference.substr(colon + 1), reached, seen, expanding, capability.source);
    }

    std::vector<Grant> contexts;
    if (capability.local) contexts.push_back(Grant{std::nullopt, capability.windows, capability.webviews, {}});
    for (const std::string& url : capability.remote) {
      contexts.push_back(Grant{url, capability.windows, capability.webviews, {}});
    }

    for (const Permission* permission : reached) {
      const Manifest& manifest = *m_owner.at(permission);
      const bool names_commands = !permission->allowed.empty() || !permission->denied.empty();
      const bool has_scope = permission->scope_allow || permission->scope_deny;
      std::optional<std::uint64_t> scope_id;
      if (has_scope && !names_commands) {
        ScopeLists& global = m_resolved.global_scopes[manifest.plugin];
        append(global, *permission);
        continue;
      }
      if (has_scope) scope_id = command_scope_id(*permission);
      for (Grant grant : contexts) {
        grant.scope_id = scope_id;
        for (const auto& command : permission->allowed) add_grant(m_resolved.allowed, manifest, command, grant);
        for (const auto& command : permission->denied) add_grant(m_resolved.denied, manifest, command, grant);
      }
    }
  }

  const Resolved& resolved() const { return m_resolved; }

  void index_owners() {
    for (const auto& [key, manifest] : m_manifests) {
      for (const auto& [identifier, permission] : manifest.permissions) m_owner[&permission] = &manifest;
    }
  }

 private:
  static void append(ScopeLists& lists, const Permission& permission) {
    if (permission.scope_allow) {
      for (const json& value : *permission.scope_allow) lists.allow.push_back(value);
    }
    if (permission.scope_deny) {
      for (const json& value : *permission.scope_deny) lists.deny.push_back(value);
    }
  }

  std::uint64_t command_scope_id(const Permission& permission) {
    const auto known = m_scope_ids.find(&permission);
    if (known != m_scope_ids.end()) return known->second;
    const std::uint64_t id = m_scope_ids.size() + 1;
    m_scope_ids[&permission] = id;
    append(m_resolved.command_scopes[id], permission);
    return id;
  }

  static void add_grant(std::map<std::string, std::vector<Grant>>& map, const Manifest& manifest,
                        const std::string& command, const Grant& grant) {
    std::vector<Grant>& grants = map["plugin:" + manifest.plugin + "|" + command];
    if (std::find(grants.begin(), grants.end(), grant) == grants.end()) grants.push_back(grant);
  }

  void expand(const std::string& key, const std::string& identifier, std::vector<const Permission*>& reached,
              std::set<std::string>& seen, std::vector<std::string>& expanding, const std::string& where) {
    const auto manifest = m_manifests.find(key);
    if (manifest == m_manifests.end()) fail(where + ": no manifest \"" + key + "\"");
    if (identifier == "default") {
      expand_set(manifest->second, identifier, reached, seen, expanding);
      return;
    }
    const auto permission = manifest->second.permissions.find(identifier);
    if (permission == manifest->second.permissions.end()) {
      fail(where + ": \"" + key + "\" has no permission or set \"" + identifier + "\"");
    }
    // A permission reached twice (directly and through a set) still gives one grant.
    if (seen.insert(key + ":" + identifier).second) reached.push_back(&permission->second);
  }

  void expand_set(const Manifest& manifest, const std::string& identifier, std::vector<const Permission*>& reached,
                  std::set<std::string>& seen, std::vector<std::string>& expanding) {
    const std::string name = manifest.key + ":" + identifier;
    if (std::find(expanding.begin(), expanding.end(), name) != expanding.end()) {
      fail("set \"" + name + "\" contains itself");
    }
    expanding.push_back(name);
    for (const std::string& member : manifest.default_set.members) {
      const std::size_t colon = member.rfind(':');
      if (colon == std::string::npos) {
        expand(manifest.key, member, reached, seen, expanding, "set \"" + name + "\"");
      } else {
        expand(member.substr(0, colon), member.substr(colon + 1), reached, seen, expanding, "set \"" + name + "\"");
      }
    }
    expanding.pop_back();
  }

  std::map<std::string, Manifest> m_manifests;
  std::map<const Permission*, const Manifest*> m_owner;
  std::map<const Permission*, std::uint64_t> m_scope_ids;
  Resolved m_resolved;
};

// A C++ string literal of any bytes: octal escapes cannot run into the next character.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    }
  }
  return out + "\"";
}

// Writes arrays once per distinct content and hands out their names, so the 97 identical grants
// of the capability share one array.
class Writer {
 public:
  std::string strings(const std::vector<std::string>& texts) {
    if (texts.empty()) return "{}";
    std::string body;
    for (const auto& text : texts) body += "    " + literal(text) + ",\n";
    return array("std::string_view", "kTexts", body);
  }

  std::string grants(const std::vector<Grant>& grants) {
    std::string body;
    for (const Grant& grant : grants) {
      body += "    {" + (grant.remote_url ? literal(*grant.remote_url) : std::string("std::nullopt")) + ", " +
              strings(grant.windows) + ", " + strings(grant.webviews) + ", " +
              (grant.scope_id ? std::to_string(*grant.scope_id) + "u" : std::string("std::nullopt")) + "},\n";
    }
    return array("GrantRecord", "kGrants", body);
  }

  std::string permissions(const Manifest& manifest) {
    std::string body;
    for (const auto& [identifier, p] : manifest.permissions) {
      body += "    {" + literal(identifier) + ", " + strings(p.allowed) + ", " + strings(p.denied) + ", " +
              optional_json(p.scope_allow) + ", " + optional_json(p.scope_deny) + "},\n";
    }
    return array("PermissionRecord", "kPermissions", body);
  }

  std::string commands(const std::map<std::string, std::vector<Grant>>& map) {
    if (map.empty()) return "{}";
    std::string body;
    for (const auto& [command, grants_of_command] : map) {
      body += "    {" + literal(command) + ", " + grants(grants_of_command) + "},\n";
    }
    return array("CommandRecord", "kCommands", body);
  }

  std::string arrays() const { return m_out.str(); }

  std::string array(const std::string& type, const std::string& prefix, const std::string& body) {
    const std::string key = type + "\n" + body;
    const auto known = m_names.find(key);
    if (known != m_names.end()) return known->second;
    const std::string name = prefix + std::to_string(m_names.size());
    m_out << "constexpr " << type << " " << name << "[] = {\n" << body << "};\n";
    m_names.emplace(key, name);
    return name;
  }

 private:
  static std::string optional_json(const std::optional<json>& value) {
    return value ? literal(value->dump()) : "std::nullopt";
  }

  std::ostringstream m_out;
  std::map<std::string, std::string> m_names;
};

std::string generate(const Resolver& resolver) {
  const Resolved& resolved = resolver.resolved();
  Writer writer;

  std::string manifests;
  for (const auto& [key, manifest] : resolver.manifests()) {
    const std::string permissions = manifest.permissions.empty() ? "{}" : writer.permissions(manifest);
    manifests += "    {" + literal(key) + ", {\"default\", " + literal(manifest.default_set.description) + ", " +
                 writer.strings(manifest.default_set.members) + "}, " + permissions + "},\n";
  }
  const std::string manifest_array = manifests.empty() ? "{}" : writer.array("ManifestRecord", "kManifests", manifests);
  const std::string allowed = writer.commands(resolved.allowed);
  const std::string denied = writer.commands(resolved.denied);

  std::string command_scopes;
  for (const auto& [id, lists] : resolved.command_scopes) {
    command_scopes +=
        "    {" + std::to_string(id) + "u, " + literal(lists.allow.dump()) + ", " + literal(lists.deny.dump()) + "},\n";
  }
  const std::string command_scope_array =
      command_scopes.empty() ? "{}" : writer.array("CommandScopeRecord", "kCommandScopes", command_scopes);

  std::string global_scopes;
  for (const auto& [plugin, lists] : resolved.global_scopes) {
    global_scopes +=
        "    {" + literal(plugin) + ", " + literal(lists.allow.dump()) + ", " + literal(lists.deny.dump()) + "},\n";
  }
  const std::string global_scope_array =
      global_scopes.empty() ? "{}" : writer.array("GlobalScopeRecord", "kGlobalScopes", global_scopes);

  std::ostringstream out;
  out << "// Generated by zephrune-resolve-permissions from desktop/permissions; do not edit.\n"
         "#include \"acl/permission_data.h\"\n\nnamespace zephrune::acl {\nnamespace {\n\n"
      << writer.arrays() << "\n}  // namespace\n\n"
      << "const PermissionData kPermissionData = {\n"
      << "    " << manifest_array << ",\n"
      << "    " << allowed << ",\n"
      << "    " << denied << ",\n"
      << "    " << command_scope_array << ",\n"
      << "    " << global_scope_array << ",\n"
      << "    /*app_permission=*/false,\n"  // the program defines no manifest for commands of its own
      << "};\n\n}  // namespace zephrune::acl\n";
  return out.str();
}

std::vector<fs::path> json_files(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& item : fs::directory_iterator(folder)) {
    if (item.is_regular_file() && item.path().extension() == ".json") files.push_back(item.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 4) {
    std::cerr << "usage: zephrune-resolve-permissions <out.cpp> <manifests folder> <capabilities folder>\n";
    return 2;
  }
  std::map<std::string, Manifest> manifests;
  for (const fs::path& path : json_files(argv[2])) {
    Manifest manifest = read_manifest(path);
    const std::string key = manifest.key;
    if (!manifests.emplace(key, std::move(manifest)).second) fail(path.string() + ": manifest \"" + key + "\" twice");
  }
  Resolver resolver(std::move(manifests));
  resolver.index_owners();
  resolver.check_sets();
  for (const fs::path& path : json_files(argv[3])) resolver.add(read_capability(path));

  zephrune::tools::write_output(argv[1], generate(resolver));
  return 0;
} catch (const std::exception& e) {
  std::cerr << "zephrune-resolve-permissions: " << e.what() << "\n";
  return 1;
}
