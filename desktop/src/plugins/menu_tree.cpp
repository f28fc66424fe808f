// Item trees, accelerators and predefined items of the menu plug-in.
#include "plugins/menu_tree.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace zephrune::plugins {

namespace {

using platform::MenuKind;
using platform::MenuNode;
using platform::PredefinedItem;

// Each kind is paired with the name the page writes. Both menu_kind_name and parse_menu_kind scan
// this table, so a kind left out here would print as "item" and could never be parsed.
constexpr std::array<std::pair<MenuKind, std::string_view>, 5> kKinds = {{
    {MenuKind::menu, "menu"},
    {MenuKind::submenu, "submenu"},
    {MenuKind::item, "item"},
    {MenuKind::check, "check"},
    {MenuKind::predefined, "predefined"},
}};

// One row of the predefined table: the enum value, its page name, its default text, and its
// default accelerator written in parse_accelerator's syntax, where an empty accelerator means
// none.
struct Predefined {
  PredefinedItem item;
  std::string_view name;
  std::string_view text;
  std::string_view accelerator;
};

// make_predefined passes each non-empty accelerator here to parse_accelerator and dereferences the
// result without a check, so every entry must parse. The about row's text is replaced by
// make_predefined, and the separator has neither text nor accelerator.
constexpr std::array<Predefined, 13> kPredefined = {{
    {PredefinedItem::separator, "separator", "", ""},
    {PredefinedItem::copy, "copy", "Copy", "Ctrl+C"},
    {PredefinedItem::cut, "cut", "Cut", "Ctrl+X"},
    {PredefinedItem::paste, "paste", "Paste", "Ctrl+V"},
    {PredefinedItem::select_all, "select_all", "Select All", "Ctrl+A"},
    {PredefinedItem::undo, "undo", "Undo", "Ctrl+Z"},
    {PredefinedItem::redo, "redo", "Redo", "Ctrl+Shift+Z"},
    {PredefinedItem::minimize, "minimize", "Minimize", ""},
    {PredefinedItem::maximize, "maximize", "Maximize", ""},
    {PredefinedItem::fullscreen, "fullscreen", "Toggle Full Screen", "F11"},
    {PredefinedItem::close_window, "close_window", "Close Window", "Ctrl+W"},
    {PredefinedItem::quit, "quit", "Quit", "Ctrl+Q"},
    {PredefinedItem::about, "about", "About", ""},
}};

// Lower-cases byte by byte. The cast to unsigned char keeps std::tolower defined for bytes above
// 127.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Maps a lower-cased modifier word to its platform bit: "cmdorctrl" gives Control, while "cmd",
// "command" and "meta" give Super. Any other word gives nullopt, which parse_accelerator also uses
// to reject a key that is really a modifier.
std::optional<unsigned> modifier_of(const std::string& name) {
  if (name == "cmdorctrl" || name == "commandorcontrol" || name == "ctrl" || name == "control")
    return platform::kControl;
  if (name == "cmd" || name == "command" || name == "super" || name == "meta") return platform::kSuper;
  if (name == "alt" || name == "option") return platform::kAlt;
  if (name == "shift") return platform::kShift;
  return std::nullopt;
}

// Key names as the page writes them (lower case) and their keysym names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 43> kNamedKeys = {{
    {"enter", "Return"},
    {"return", "Return"},
    {"tab", "Tab"},
    {"space", "space"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"del", "Delete"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"insert", "Insert"},
    {"plus", "plus"},
    {"minus", "minus"},
    {"equal", "equal"},
    {"comma", "comma"},
    {"period", "period"},
    {"slash", "slash"},
    {"backslash", "backslash"},
    {"semicolon", "semicolon"},
    {"quote", "apostrophe"},
    {"backquote", "grave"},
    {"bracketleft", "bracketleft"},
    {"bracketright", "bracketright"},
    {"-", "minus"},
    {"=", "equal"},
    {",", "comma"},
    {".", "period"},
    {"/", "slash"},
    {";", "semicolon"},
    {"'", "apostrophe"},
    {"`", "grave"},
    {"[", "bracketleft"},
    {"]", "bracketright"},
    {"\\", "backslash"},
    {"printscreen", "Print"},
    {"pause", "Pause"},
}};

// Turns a lower-cased key word into its keysym name. A single letter or digit is kept as it is,
// "f1" to "f24" become "F1" to "F24", and other words come from kNamedKeys. For example, "f12"
// gives "F12", while "f25" and "f0" fall through the table and give nullopt.
std::optional<std::string> key_of(const std::string& name) {
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) return name;
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    // The check above ensures one or two digits, so std::stoi always reads a number here.
    const int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
  }
  for (const auto& [page_name, keysym] : kNamedKeys) {
    if (name == page_name) return std::string(keysym);
  }
  return std::nullopt;
}

// Adding item under parent would form a cycle when parent is item itself or already lies inside
// item's subtree, because the nodes are shared pointers.
bool holds_itself(const MenuNode& parent, const MenuNode& item) { return menu_contains(item, &parent); }

}  // namespace

// A kind not found in kKinds falls back to "item".
std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [k, name] : kKinds) {
    if (k == kind) return name;
  }
  return "item";
}

// Among the kinds, only "item" begins with a vowel, so the result is "an item" but "a submenu".
std::string menu_kind_phrase(MenuKind kind) {
  return (kind == MenuKind::item ? "an " : "a ") + std::string(menu_kind_name(kind));
}

// Uses an exact, case-sensitive match against the names in kKinds.
Result<MenuKind> parse_menu_kind(std::string_view name) {
  for (const auto& [kind, n] : kKinds) {
    if (n == name) return kind;
  }
  return Error{"unknown menu item kind \"" + std::string(name) +
               "\": expected menu, submenu, item, check or predefined"};
}

// An item not found in the table falls back to "separator".
std::string_view predefined_name(PredefinedItem item) {
  for (const Predefined& p : kPredefined) {
    if (p.item == item) return p.name;
  }
  return "separator";
}

// Uses an exact, case-sensitive match on page names such as "select_all".
Result<PredefinedItem> parse_predefined(std::string_view name) {
  for (const Predefined& p : kPredefined) {
    if (p.name == name) return p.item;
  }
  return Error{"unsupported predefined menu item \"" + std::string(name) + "\""};
}

// Kind, predefined item, text and accelerator come from the matching table row. The about item
// then gets the program's name and version, and its text becomes, for example, "About Notes" when
// app_name is "Notes".
MenuNode make_predefined(PredefinedItem item, const std::string& app_name, const std::string& app_version) {
  MenuNode node;
  node.kind = MenuKind::predefined;
  node.predefined = item;
  for (const Predefined& p : kPredefined) {
    if (p.item != item) continue;
    node.text = std::string(p.text);
    if (!p.accelerator.empty()) node.accelerator = *parse_accelerator(p.accelerator);
  }
  if (item == PredefinedItem::about) {
    node.text = "About " + app_name;
    node.about_name = app_name;
    node.about_version = app_version;
  }
  return node;
}

// Splits on every '+', trims spaces from each part and lower-cases it. All parts but the last must
// be modifiers, which are OR-ed into a bitmask, and the last part must be a key. For example,
// "CmdOrCtrl + Shift+S" gives the parts cmdorctrl, shift and s, which become Control|Shift with
// the key "s". "Ctrl++" yields an empty part and is refused.
Result<platform::Accelerator> parse_accelerator(std::string_view text) {
  const auto failure = [&](const std::string& reason) {
    return Error{"invalid accelerator \"" + std::string(text) + "\": " + reason};
  };
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t plus = text.find('+', start);
    std::string part(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    // For an all-space part, find_first_not_of returns npos and the erase empties the string,
    // which the check below rejects. On an empty string, find_last_not_of returns npos, npos + 1
    // wraps to 0, and erase(0) does nothing.
    part.erase(0, part.find_first_not_of(' '));
    part.erase(part.find_last_not_of(' ') + 1);
    if (part.empty()) return failure("an empty part (write the plus key as Plus)");
    parts.push_back(lower(part));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  platform::Accelerator out;
  // Here parts always holds at least one entry, so parts.back() is valid. A repeated modifier just
  // ORs the same bit again.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto modifier = modifier_of(parts[i]);
    if (!modifier) return failure("\"" + parts[i] + "\" is not a modifier");
    out.modifiers |= *modifier;
  }
  // Rejects a text that ends in a modifier, such as "Ctrl+Shift".
  if (modifier_of(parts.back())) return failure("it names no key");
  const auto key = key_of(parts.back());
  if (!key) return failure("unknown key \"" + parts.back() + "\"");
  out.key = *key;
  return out;
}

// Compares by address and recurses through every child. A node reachable by several paths is
// visited once for each path.
bool menu_contains(const MenuNode& root, const MenuNode* node) {
  if (&root == node) return true;
  return std::any_of(root.items.begin(), root.items.end(),
                     [&](const std::shared_ptr<MenuNode>& item) { return menu_contains(*item, node); });
}

// Every item is checked before anything is inserted, so a failing call leaves parent unchanged.
// Position may equal the item count, which appends.
Status insert_menu_items(MenuNode& parent, std::size_t position, const std::vector<std::shared_ptr<MenuNode>>& items) {
  if (parent.kind != MenuKind::menu && parent.kind != MenuKind::submenu) {
    return Error{"only a menu or a submenu holds items, not " + menu_kind_phrase(parent.kind)};
  }
  if (position > parent.items.size()) {
    return Error{"position " + std::to_string(position) + " is out of range: the menu has " +
                 std::to_string(parent.items.size()) + " items"};
  }
  for (const auto& item : items) {
    if (item->kind == MenuKind::menu) return Error{"a menu cannot be an item of another menu: use a submenu"};
    if (holds_itself(parent, *item)) return Error{"a submenu cannot hold itself"};
  }
  // Only the shared pointers are inserted, so the same node object can sit in several menus at
  // once.
  parent.items.insert(parent.items.begin() + static_cast<std::ptrdiff_t>(position), items.begin(), items.end());
  return ok_status();
}

// The removed pointer is returned so the caller can keep the node alive. Unlike insertion, the
// position must be strictly less than the item count.
Result<std::shared_ptr<MenuNode>> remove_menu_item_at(MenuNode& parent, std::size_t position) {
  if (position >= parent.items.size()) {
    return Error{"position " + std::to_string(position) + " is out of range: the menu has " +
                 std::to_string(parent.items.size()) + " items"};
  }
  std::shared_ptr<MenuNode> item = parent.items[position];
  parent.items.erase(parent.items.begin() + static_cast<std::ptrdiff_t>(position));
  return item;
}

// Matches by pointer identity among direct children only, and erases only the first occurrence.
Status remove_menu_item(MenuNode& parent, const MenuNode* item) {
  const auto it = std::find_if(parent.items.begin(), parent.items.end(),
                               [&](const std::shared_ptr<MenuNode>& child) { return child.get() == item; });
  if (it == parent.items.end()) return Error{"the item is not in this menu"};
  parent.items.erase(it);
  return ok_status();
}

// Checks each child before its subtree. The root's own id is never compared, and nullptr is
// returned when no node matches.
std::shared_ptr<MenuNode> find_menu_item(const MenuNode& root, std::string_view id) {
  for (const auto& item : root.items) {
    if (item->id == id) return item;
    if (auto found = find_menu_item(*item, id)) return found;
  }
  return nullptr;
}

// Each predefined item gets its own node, so the close_window items under File and under Window
// are separate objects.
std::shared_ptr<MenuNode> make_default_menu(const std::string& app_name, const std::string& app_version) {
  const auto submenu = [&](std::string text, std::initializer_list<PredefinedItem> items) {
    auto node = std::make_shared<MenuNode>();
    node->kind = MenuKind::submenu;
    node->text = std::move(text);
    for (PredefinedItem item : items) {
      node->items.push_back(std::make_shared<MenuNode>(make_predefined(item, app_name, app_version)));
    }
    return node;
  };
  using P = PredefinedItem;
  auto root = std::make_shared<MenuNode>();
  root->kind = MenuKind::menu;
  root->items = {
      submenu("File", {P::close_window, P::quit}),
      submenu("Edit", {P::undo, P::redo, P::separator, P::cut, P::copy, P::paste, P::separator, P::select_all}),
      submenu("View", {P::fullscreen}),
      submenu("Window", {P::minimize, P::maximize, P::separator, P::close_window}),
      submenu("Help", {P::about}),
  };
  return root;
}

}  // namespace zephrune::plugins
