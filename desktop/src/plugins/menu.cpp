// The menu plug-in's commands. Menus and their items are trees of platform::MenuNode, each node
// a resource of the calling webview; a window draws its menu bar from the tree again whenever a
// node in it changes. Every command runs on the main thread.
//
// An item spec is an object: {kind, id?, text?, enabled?, checked?, accelerator?, icon?, item?,
// items?} for a new node (kind: "menu", "submenu", "item", "check" or "predefined"; item: the
// predefined item's name, such as "copy" or "separator"; icon: an image rid; items: item specs),
// or {rid} for a node made before. A description is {rid, id, kind, text, enabled} with
// `checked` for a check item and `item` for a predefined one (a menu has no text).
//
// | command                      | arguments                           | answer                                 |
// |------------------------------|-------------------------------------|----------------------------------------|
// | new                          | an item spec                        | its description                        |
// | append, prepend              | rid, items: item specs              | null                                   |
// | insert                       | rid, items, position                | null                                   |
// | remove                       | rid, item: the item's rid           | null                                   |
// | remove_at                    | rid, position                       | the removed item's description         |
// | items                        | rid                                 | the descriptions of its items          |
// | get                          | rid, id                             | the first item below with that id      |
// |                              |                                     | (depth first), or null                 |
// | popup                        | rid (a menu or submenu)             | null; shown at the pointer             |
// | create_default               | none                                | the description of a new default menu  |
// | set_as_window_menu,          | rid (a menu)                        | the window's menu before, or null      |
// | set_as_app_menu              |                                     |                                        |
// | text / set_text              | rid / rid, text                     | the text / null                        |
// | is_enabled / set_enabled     | rid / rid, enabled                  | a boolean / null                       |
// | is_checked / set_checked     | rid / rid, checked (check items)    | a boolean / null                       |
// | set_accelerator              | rid, accelerator: "Ctrl+Shift+S"    | null                                   |
// |                              | or null                             |                                        |
// | set_icon                     | rid, icon: an image rid or null     | null                                   |
// | set_as_windows_menu_for_nsapp, set_as_help_menu_for_nsapp: rid; null, and nothing else          |
//
// Activating an item sends kMenuEvent with {id} (and `checked` for a check item) to the window's
// listeners; predefined items do their own work instead (copy, minimize, quit, ...).
#include "plugins/menu.h"

#include <map>

#include "app/application.h"
#include "channel/errors.h"
#include "plugins/image.h"
#include "plugins/menu_tree.h"

namespace zephrune::plugins {

namespace {

using platform::MenuKind;
using platform::MenuNode;

struct MenuResource final : channel::Resource {
  explicit MenuResource(std::shared_ptr<MenuNode> n) : node(std::move(n)) {}
  const std::shared_ptr<MenuNode> node;
};

class MenuPlugin final : public app::Plugin {
 public:
  MenuPlugin() : Plugin("menu") {
    add_command("new", channel::CommandKind::sync, [this](const channel::Invoke& invoke) -> Result<channel::Json> {
      const auto* spec = std::get_if<channel::Json>(&invoke.payload);
      auto node = build(invoke, spec != nullptr ? *spec : channel::Json(), /*key=*/"");
      if (!node) return node.error();
      return describe(invoke, *node);
    });
    add_command(
        "create_default", channel::CommandKind::sync, [this](const channel::Invoke& invoke) -> Result<channel::Json> {
          auto root = make_default_menu(invoke.host->package_name(), invoke.host->package_version().to_string());
          name_items(*root);
          return describe(invoke, root);
        });
    add_command("append", channel::CommandKind::sync,
                [this](const channel::Invoke& invoke) { return insert(invoke, Where::end); });
    add_command("prepend", channel::CommandKind::sync,
                [this](const channel::Invoke& invoke) { return insert(invoke, Where::start); });
    add_command("insert", channel::CommandKind::sync,
                [this](const channel::Invoke& invoke) { return insert(invoke, Where::position); });
    add_command("remove", channel::CommandKind::sync, [this](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto node = node_arg(invoke, "rid");
      if (!node) return node.error();
      auto item = node_arg(invoke, "item");
      if (!item) return item.error();
      if (Status removed = remove_menu_item(**node, item->get()); !removed) return removed.error();
      changed(**node);
      return nullptr;
    });
    add_command("remove_at", channel::CommandKind::sync,
                [this](const channel::Invoke& invoke) -> Result<channel::Json> {
                  auto node = node_arg(invoke, "rid");
                  if (!node) return node.error();
                  auto position = invoke.u32_arg("position");
                  if (!position) return position.error();
                  auto removed = remove_menu_item_at(**node, *position);
                  if (!removed) return removed.error();
                  changed(**node);
                  return describe(invoke, *removed);
                });
    add_command("items", channel::CommandKind::sync, [this](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto node = node_arg(invoke, "rid");
      if (!node) return node.error();
      channel::Json out = channel::Json::array();
      for (const auto& item : (*node)->items) out.push_back(describe(invoke, item));
      return out;
    });
    add_command("get", channel::CommandKind::sync, [this](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto node = node_arg(invoke, "rid");
      if (!node) return node.error();
      auto id = invoke.string_arg("id");
      if (!id) return id.error();
      auto found = find_menu_item(**node, *id);
      return found ? describe(invoke, found) : channel::Json(nullptr);
    });
    add_command("popup", channel::CommandKind::sync, [this](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto node = node_arg(invoke, "rid");
      if (!node) return node.error();
      if ((*node)->kind != MenuKind::menu && (*node)->kind != MenuKind::submenu) {
        return Error{"only a menu or a submenu can pop up, not " + menu_kind_phrase((*node)->kind)};
      }
      auto window = invoke.host->window_of_webview(invoke.webview_label);
      if (!window) return Error{channel::kWebviewGone};
      window->popup_menu(*node, activation(window->label()));
      return nullptr;
    });
    for (const char* name : {"set_as_window_menu", "set_as_app_menu"}) {
      add_command(name, channel::CommandKind::sync,
                  [this](const channel::Invoke& invoke) { return set_window_menu(invoke); });
    }
    for (const char* name : {"set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp"}) {
      // Menus of another desktop's application menu: nothing here stands for them.
      add_command(name, channel::CommandKind::sync, [](const channel::Invoke&) { return channel::Json(nullptr); });
    }
    add_command("text", channel::CommandKind::sync, [](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto node = node_with(invoke, Property::text);
      if (!node) return node.error();
      return (*node)->text;
    });
    add_command("set_text", channel::CommandKind::sync, [this](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto node = node_with(invoke, Property::text);
      if (!node) return node.error();
      auto text = invoke.string_arg("text");
      if (!text) return text.error();
      (*node)->text = std::move(*text);
      changed(**node);
      return nullptr;
    });
    add_flag("is_enabled", "set_enabled", "enabled", Property::enabled, &MenuNode::enabled);
    add_flag("is_checked", "set_checked", "checked", Property::checked, &MenuNode::checked);
    add_command("set_accelerator", channel::CommandKind::sync,
                [this](const channel::Invoke& invoke) -> Result<channel::Json> {
                  auto node = node_with(invoke, Property::accelerator);
                  if (!node) return node.error();
                  auto text = invoke.optional_string_arg("accelerator");
                  if (!text) return text.error();
                  std::optional<platform::Accelerator> accelerator;
                  if (*text) {
                    auto parsed = parse_accelerator(**text);
                    if (!parsed) return parsed.error();
                    accelerator = std::move(*parsed);
                  }
                  (*node)->accelerator = std::move(accelerator);
                  changed(**node);
                  return nullptr;
                });
    add_command("set_icon", channel::CommandKind::sync, [this](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto node = node_with(invoke, Property::icon);
      if (!node) return node.error();
      auto icon = icon_arg(invoke, invoke.optional_arg("icon"), "icon");
      if (!icon) return icon.error();
      (*node)->icon = std::move(*icon);
      changed(**node);
      return nullptr;
    });
  }

  Status setup(app::Application& app, const nlohmann::ordered_json&) override {
    m_app = &app;
    return ok_status();
  }

 private:
  enum class Where { start, end, position };
  enum class Property { text, enabled, checked, accelerator, icon };

  // A yes/no of a node: `query` answers it, `setter` sets it from the argument `key`.
  void add_flag(const char* query, const char* setter, const char* key, Property property, bool MenuNode::*flag) {
    add_command(query, channel::CommandKind::sync,
                [property, flag](const channel::Invoke& invoke) -> Result<channel::Json> {
                  auto node = node_with(invoke, property);
                  if (!node) return node.error();
                  return (**node).*flag;
                });
    add_command(setter, channel::CommandKind::sync,
                [this, key, property, flag](const channel::Invoke& invoke) -> Result<channel::Json> {
                  auto node = node_with(invoke, property);
                  if (!node) return node.error();
                  auto value = bool_arg(invoke, key);
                  if (!value) return value.error();
                  (**node).*flag = *value;
                  changed(**node);
                  return nullptr;
                });
  }

  static bool has(MenuKind kind, Property property) {
    switch (property) {
      case Property::text:
      case Property::enabled:
        return kind != MenuKind::menu;
      case Property::checked:
        return kind == MenuKind::check;
      case Property::accelerator:
        return kind == MenuKind::item || kind == MenuKind::check;
      case Property::icon:
        return kind == MenuKind::item || kind == MenuKind::submenu;
    }
    return false;
  }

  static std::string_view property_name(Property property) {
    switch (property) {
      case Property::text:
        return "text";
      case Property::enabled:
        return "enabled state";
      case Property::checked:
        return "checked state";
      case Property::accelerator:
        return "accelerator";
      case Property::icon:
        return "icon";
    }
    return "";
  }

  static Result<bool> bool_arg(const channel::Invoke& invoke, std::string_view key) {
    auto value = invoke.required_arg(key);
    if (!value) return value.error();
    if (!value->is_boolean()) return invoke.invalid_arg(key, channel::unexpected_type(*value, "a boolean"));
    return value->get<bool>();
  }

  // The node under the rid that the argument `key` holds.
  static Result<std::shared_ptr<MenuNode>> find_node(const channel::Invoke& invoke, std::uint32_t rid) {
    channel::ResourceTable* table = invoke.host->webview_resources(invoke.webview_label);
    std::shared_ptr<channel::Resource> resource = table == nullptr ? nullptr : table->get(rid);
    if (resource == nullptr) return Error{channel::invalid_resource_id(rid)};
    auto menu = std::dynamic_pointer_cast<MenuResource>(resource);
    if (menu == nullptr) return Error{"resource " + std::to_string(rid) + " is not a menu or menu item"};
    return menu->node;
  }

  static Result<std::shared_ptr<MenuNode>> node_arg(const channel::Invoke& invoke, std::string_view key) {
    auto rid = invoke.u32_arg(key);
    if (!rid) return rid.error();
    return find_node(invoke, *rid);
  }

  // The node under "rid", when its kind has `property`.
  static Result<std::shared_ptr<MenuNode>> node_with(const channel::Invoke& invoke, Property property) {
    auto node = node_arg(invoke, "rid");
    if (!node) return node;
    if (!has((*node)->kind, property)) {
      std::string kind = menu_kind_phrase((*node)->kind);
      kind[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kind[0])));
      return Error{kind + " has no " + std::string(property_name(property))};
    }
    return node;
  }

  static Result<std::shared_ptr<const platform::Image>> icon_arg(const channel::Invoke& invoke,
                                                                 const std::optional<channel::Json>& value,
                                                                 std::string_view key) {
    if (!value) return std::shared_ptr<const platform::Image>();
    if (!value->is_number_unsigned() || value->get<std::uint64_t>() > UINT32_MAX) {
      return invoke.invalid_arg(key, channel::unexpected_type(*value, "an image rid"));
    }
    auto image = find_image(invoke, value->get<std::uint32_t>());
    if (!image) return image.error();
    // The menu keeps the pixels, not the handle: closing the image leaves the icon in place.
    return std::shared_ptr<const platform::Image>(*image, &(*image)->image);
  }

  // A node from an item spec, with everything below it; `key` names the argument in failures
  // (empty for the payload of `new` itself).
  Result<std::shared_ptr<MenuNode>> build(const channel::Invoke& invoke, const channel::Json& spec,
                                          std::string_view key) {
    auto node = build_node(invoke, spec, key);
    if (!node) return node;
    name_items(**node);
    return node;
  }

  Result<std::shared_ptr<MenuNode>> build_node(const channel::Invoke& invoke, const channel::Json& spec,
                                               std::string_view key) {
    // A field of the item description, read like a top-level argument of `new` or as part of `key`.
    const auto field_failure = [&](std::string_view field, const std::string& reason) -> Error {
      if (key.empty()) return invoke.invalid_arg(field, reason);
      return invoke.invalid_arg(key, std::string(field) + ": " + reason);
    };
    const auto field = [&](std::string_view name) -> std::optional<channel::Json> {
      if (!spec.is_object()) return std::nullopt;
      const auto it = spec.find(name);
      if (it == spec.end() || it->is_null()) return std::nullopt;
      return *it;
    };
    const auto text_field = [&](std::string_view name) -> Result<std::optional<std::string>> {
      auto value = field(name);
      if (!value) return std::optional<std::string>();
      if (!value->is_string()) return field_failure(name, channel::unexpected_type(*value, "a string"));
      return std::optional<std::string>(value->get<std::string>());
    };
    const auto bool_field = [&](std::string_view name) -> Result<std::optional<bool>> {
      auto value = field(name);
      if (!value) return std::optional<bool>();
      if (!value->is_boolean()) return field_failure(name, channel::unexpected_type(*value, "a boolean"));
      return std::optional<bool>(value->get<bool>());
    };

    if (!key.empty() && !spec.is_object())
      return invoke.invalid_arg(key, channel::unexpected_type(spec, "an item spec"));
    if (auto rid = field("rid"); rid && !key.empty()) {
      if (!rid->is_number_unsigned() || rid->get<std::uint64_t>() > UINT32_MAX) {
        return field_failure("rid", channel::unexpected_type(*rid, "u32"));
      }
      return find_node(invoke, rid->get<std::uint32_t>());
    }

    auto kind_name = text_field("kind");
    if (!kind_name) return kind_name.error();
    if (!*kind_name) {
      if (key.empty()) return Error{"command " + invoke.command + " missing required key kind"};
      return invoke.invalid_arg(key, "missing field `kind`");
    }
    auto kind = parse_menu_kind(**kind_name);
    if (!kind) return kind.error();

    auto node = std::make_shared<MenuNode>();
    if (*kind == MenuKind::predefined) {
      auto name = text_field("item");
      if (!name) return name.error();
      if (!*name) return field_failure("item", "a predefined item needs the name of its item");
      auto item = parse_predefined(**name);
      if (!item) return item.error();
      *node = make_predefined(*item, invoke.host->package_name(), invoke.host->package_version().to_string());
    }
    node->kind = *kind;

    auto id = text_field("id");
    if (!id) return id.error();
    if (*id) node->id = std::move(**id);
    auto text = text_field("text");
    if (!text) return text.error();
    if (*text) node->text = std::move(**text);
    auto enabled = bool_field("enabled");
    if (!enabled) return enabled.error();
    if (*enabled) node->enabled = **enabled;
    auto checked = bool_field("checked");
    if (!checked) return checked.error();
    if (*checked) node->checked = **checked;
    auto accelerator = text_field("accelerator");
    if (!accelerator) return accelerator.error();
    if (*accelerator) {
      auto parsed = parse_accelerator(**accelerator);
      if (!parsed) return parsed.error();
      node->accelerator = std::move(*parsed);
    }
    auto icon = icon_arg(invoke, field("icon"), key.empty() ? std::string_view("icon") : key);
    if (!icon) return icon.error();
    node->icon = std::move(*icon);

    if (auto items = field("items")) {
      if (!items->is_array()) return field_failure("items", channel::unexpected_type(*items, "a sequence"));
      std::vector<std::shared_ptr<MenuNode>> children;
      for (const auto& child_spec : *items) {
        auto child = build_node(invoke, child_spec, key.empty() ? std::string_view("items") : key);
        if (!child) return child;
        children.push_back(std::move(*child));
      }
      if (Status inserted = insert_menu_items(*node, 0, children); !inserted) return inserted.error();
    }
    return node;
  }

  // Every node without an id gets one of its own.
  void name_items(MenuNode& node) {
    if (node.id.empty()) node.id = "menu-item-" + std::to_string(m_next_id++);
    for (const auto& item : node.items) name_items(*item);
  }

  // The node's rid in the calling webview's table, adding it when the table does not hold it.
  std::uint32_t rid_of(const channel::Invoke& invoke, const std::shared_ptr<MenuNode>& node) {
    channel::ResourceTable* table = invoke.host->webview_resources(invoke.webview_label);
    if (table == nullptr) return 0;
    if (const auto it = m_rids.find(node.get()); it != m_rids.end()) {
      auto held = std::dynamic_pointer_cast<MenuResource>(table->get(it->second));
      if (held && held->node == node) return it->second;
    }
    const std::uint32_t rid = table->add(std::make_shared<MenuResource>(node));
    m_rids[node.get()] = rid;
    return rid;
  }

  // Also adds every node below `node` to the table, so that each can be named by its rid.
  channel::Json describe(const channel::Invoke& invoke, const std::shared_ptr<MenuNode>& node) {
    for (const auto& item : node->items) rid_of(invoke, item);
    channel::Json out = {{"rid", rid_of(invoke, node)}, {"id", node->id}, {"kind", menu_kind_name(node->kind)}};
    if (node->kind != MenuKind::menu) {
      out["text"] = node->text;
      out["enabled"] = node->enabled;
    }
    if (node->kind == MenuKind::check) out["checked"] = node->checked;
    if (node->kind == MenuKind::predefined) out["item"] = predefined_name(node->predefined);
    return out;
  }

  Result<channel::Json> insert(const channel::Invoke& invoke, Where where) {
    auto node = node_arg(invoke, "rid");
    if (!node) return node.error();
    auto specs = invoke.required_arg("items");
    if (!specs) return specs.error();
    if (!specs->is_array()) return invoke.invalid_arg("items", channel::unexpected_type(*specs, "a sequence"));
    std::size_t position = where == Where::start ? 0 : (*node)->items.size();
    if (where == Where::position) {
      auto at = invoke.u32_arg("position");
      if (!at) return at.error();
      position = *at;
    }
    std::vector<std::shared_ptr<MenuNode>> items;
    for (const auto& spec : *specs) {
      auto item = build(invoke, spec, "items");
      if (!item) return item.error();
      items.push_back(std::move(*item));
    }
    if (Status inserted = insert_menu_items(**node, position, items); !inserted) {
      return inserted.error();
    }
    for (const auto& item : items) describe(invoke, item);
    changed(**node);
    return nullptr;
  }

  Result<channel::Json> set_window_menu(const channel::Invoke& invoke) {
    auto node = node_arg(invoke, "rid");
    if (!node) return node.error();
    if ((*node)->kind != MenuKind::menu) {
      return Error{"only a menu can be a window's menu bar, not " + menu_kind_phrase((*node)->kind)};
    }
    auto window = invoke.host->window_of_webview(invoke.webview_label);
    if (!window) return Error{channel::kWebviewGone};
    WindowMenu& entry = m_window_menus[window->label()];
    std::shared_ptr<MenuNode> before = std::exchange(entry.root, *node);
    entry.window = window;
    window->set_menu_bar(*node, activation(window->label()));
    return before ? describe(invoke, before) : channel::Json(nullptr);
  }

  // Draws again every menu bar that shows `node`.
  void changed(const MenuNode& node) {
    for (auto& [label, entry] : m_window_menus) {
      auto window = entry.window.lock();
      if (window && entry.root && menu_contains(*entry.root, &node))
        window->set_menu_bar(entry.root, activation(label));
    }
  }

  platform::MenuActivation activation(const std::string& window_label) {
    return [this, window_label](MenuNode& item) {
      if (m_app == nullptr) return;
      if (item.kind == MenuKind::predefined) {
        // The platform carries out the others itself.
        if (item.predefined == platform::PredefinedItem::quit) m_app->request_exit(0);
        return;
      }
      channel::Json payload = {{"id", item.id}};
      if (item.kind == MenuKind::check) payload["checked"] = item.checked;
      m_app->emit_event(kMenuEvent, payload, channel::EventTarget::window(window_label));
    };
  }

  struct WindowMenu {
    std::weak_ptr<platform::Window> window;
    std::shared_ptr<MenuNode> root;
  };

  app::Application* m_app = nullptr;
  std::uint64_t m_next_id = 1;
  std::map<const MenuNode*, std::uint32_t> m_rids;
  std::map<std::string, WindowMenu> m_window_menus;
};

}  // namespace

std::unique_ptr<app::Plugin> make_menu_plugin() { return std::make_unique<MenuPlugin>(); }

}  // namespace zephrune::plugins
