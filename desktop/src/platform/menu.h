// Menus as the host hands them to the platform: a tree of items that the platform draws as a
// window's menu bar or a pop-up menu, and the callback that hears which item was activated.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image.h"

namespace zephrune::platform {

enum class MenuKind { menu, submenu, item, check, predefined };

/// The items whose action the platform carries out itself.
enum class PredefinedItem {
  separator,
  copy,
  cut,
  paste,
  select_all,
  undo,
  redo,
  minimize,
  maximize,
  fullscreen,
  close_window,
  quit,
  about
};

/// Modifier bits of an accelerator.
inline constexpr unsigned kShift = 1;
inline constexpr unsigned kControl = 2;
inline constexpr unsigned kAlt = 4;
inline constexpr unsigned kSuper = 8;

/// A key with modifiers that activates an item of a window's menu bar.
struct Accelerator {
  unsigned modifiers = 0;
  /// The key by its X keysym name: "a", "7", "F5", "Return", "Page_Up", "plus".
  std::string key;
  bool operator==(const Accelerator&) const = default;
};

/// One node of a menu tree: the menu itself (the root), a submenu, or an item.
struct MenuNode {
  MenuKind kind = MenuKind::item;
  /// Named in the menu event when the item is activated.
  std::string id;
  std::string text;
  bool enabled = true;
  /// Check items only.
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::shared_ptr<const Image> icon;
  /// Predefined items only.
  PredefinedItem predefined = PredefinedItem::separator;
  /// The about item's program name and version.
  std::string about_name;
  std::string about_version;
  /// Menus and submenus only.
  std::vector<std::shared_ptr<MenuNode>> items;
};

/// Hears an activated item on the main thread; a check item already holds its new state.
using MenuActivation = std::function<void(MenuNode& item)>;

}  // namespace zephrune::platform
