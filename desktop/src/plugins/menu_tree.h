// The menu plug-in's pure rules: item trees, accelerators and predefined items.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/menu.h"
#include "util/result.h"

namespace zephrune::plugins {

/// The kind's name as the page writes it: "menu", "submenu", "item", "check", "predefined".
std::string_view menu_kind_name(platform::MenuKind kind);
Result<platform::MenuKind> parse_menu_kind(std::string_view name);
/// The kind's name with its article, for failure texts: "a menu", "an item".
std::string menu_kind_phrase(platform::MenuKind kind);

/// A predefined item's name as the page writes it ("copy", "select_all", ...).
std::string_view predefined_name(platform::PredefinedItem item);
Result<platform::PredefinedItem> parse_predefined(std::string_view name);

/// A predefined item with its usual text and accelerator; the about item names the program.
platform::MenuNode make_predefined(platform::PredefinedItem item, const std::string& app_name,
                                   const std::string& app_version);

/// Reads "CmdOrCtrl+Shift+S", "Alt+F4", "Ctrl+Plus": modifiers, then one key, joined by "+",
/// in any letter case.
Result<platform::Accelerator> parse_accelerator(std::string_view text);

/// Whether `node` is `root` or lies anywhere below it.
bool menu_contains(const platform::MenuNode& root, const platform::MenuNode* node);

/// Puts `items` into `parent` at `position`, in their order. Only menus and submenus hold items,
/// a menu is never an item, and nothing may hold itself.
Status insert_menu_items(platform::MenuNode& parent, std::size_t position,
                         const std::vector<std::shared_ptr<platform::MenuNode>>& items);

/// Takes the item at `position` out of `parent`.
Result<std::shared_ptr<platform::MenuNode>> remove_menu_item_at(platform::MenuNode& parent, std::size_t position);

/// Takes `item` out of `parent` (its first place there).
Status remove_menu_item(platform::MenuNode& parent, const platform::MenuNode* item);

/// The first node below `root`, depth first, whose id is `id`.
std::shared_ptr<platform::MenuNode> find_menu_item(const platform::MenuNode& root, std::string_view id);

/// A menu bar with the usual File, Edit, View, Window and Help menus of predefined items.
std::shared_ptr<platform::MenuNode> make_default_menu(const std::string& app_name, const std::string& app_version);

}  // namespace zephrune::plugins
