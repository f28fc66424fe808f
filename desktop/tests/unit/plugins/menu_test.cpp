// The menu plug-in: accelerators, item trees, and menus as resources that a window draws and
// whose activated items reach the page as menu events.
#include "plugins/menu.h"

#include <gtest/gtest.h>

#include "plugins/menu_tree.h"
#include "plugins/plugin_calls.h"

namespace zephrune::plugins {
namespace {

using platform::Accelerator;
using platform::MenuKind;
using platform::MenuNode;

// Modifier names match in any case and map as follows: CmdOrCtrl and Ctrl to kControl, Command and
// Super to kSuper, Option and Alt to kAlt. The key becomes its key name, e.g. "S" to "s",
// "PageDown" to "Page_Down", "/" to "slash" and "Enter" to "Return", while "F4" stays as written.
// Spaces around "+" are ignored.
TEST(MenuAccelerator, ReadsModifiersAndOneKeyInAnyCase) {
  struct Case {
    std::string text;
    Accelerator expected;
  };
  const std::vector<Case> cases = {
      {"CmdOrCtrl+Shift+S", {platform::kControl | platform::kShift, "s"}},
      {"alt+F4", {platform::kAlt, "F4"}},
      {"Ctrl + Plus", {platform::kControl, "plus"}},
      {"Super+PageDown", {platform::kSuper, "Page_Down"}},
      {"Command+Option+/", {platform::kSuper | platform::kAlt, "slash"}},
      {"F24", {0, "F24"}},
      {"Shift+7", {platform::kShift, "7"}},
      {"ctrl+Enter", {platform::kControl, "Return"}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.message();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
  // Every part before the last must be a modifier, and the last must be a key. "Ctrl++" splits
  // into an empty part, which is why the plus key is written Plus. Names inside the texts appear
  // lowercased, as in "f25".
  const std::vector<std::pair<std::string, std::string>> failures = {
      {"", "invalid accelerator \"\": an empty part (write the plus key as Plus)"},
      {"Ctrl++", "invalid accelerator \"Ctrl++\": an empty part (write the plus key as Plus)"},
      {"Ctrl+Shift", "invalid accelerator \"Ctrl+Shift\": it names no key"},
      {"Hyper+A", "invalid accelerator \"Hyper+A\": \"hyper\" is not a modifier"},
      {"A+B", "invalid accelerator \"A+B\": \"a\" is not a modifier"},
      {"Ctrl+F25", "invalid accelerator \"Ctrl+F25\": unknown key \"f25\""},
      {"Ctrl+Smile", "invalid accelerator \"Ctrl+Smile\": unknown key \"smile\""},
  };
  for (const auto& [text, failure] : failures) EXPECT_EQ(parse_accelerator(text).message(), failure);
}

// Builds a bare node of the given kind, id and children; text and the other fields keep their
// defaults.
std::shared_ptr<MenuNode> node(MenuKind kind, std::string id, std::vector<std::shared_ptr<MenuNode>> items = {}) {
  auto out = std::make_shared<MenuNode>();
  out->kind = kind;
  out->id = std::move(id);
  out->items = std::move(items);
  return out;
}

TEST(MenuTree, KeepsItemsInMenusAndSubmenusWithoutCycles) {
  auto leaf = node(MenuKind::item, "leaf");
  auto inner = node(MenuKind::submenu, "inner", {leaf});
  auto outer = node(MenuKind::submenu, "outer", {inner});
  auto root = node(MenuKind::menu, "root", {outer});

  // An item cannot hold children, and a menu goes into another menu only as a submenu.
  EXPECT_EQ(insert_menu_items(*leaf, 0, {node(MenuKind::item, "x")}).message(),
            "only a menu or a submenu holds items, not an item");
  EXPECT_EQ(insert_menu_items(*inner, 0, {node(MenuKind::menu, "m")}).message(),
            "a menu cannot be an item of another menu: use a submenu");
  // Inserting inner into itself, or inserting outer, which already holds inner, would make a
  // cycle. Both are refused with the same text.
  EXPECT_EQ(insert_menu_items(*inner, 0, {inner}).message(), "a submenu cannot hold itself");
  EXPECT_EQ(insert_menu_items(*inner, 0, {outer}).message(), "a submenu cannot hold itself");
  // Positions run from 0 to the item count, so with 1 item, position 1 appends and position 2 is
  // out of range.
  EXPECT_EQ(insert_menu_items(*inner, 2, {node(MenuKind::item, "x")}).message(),
            "position 2 is out of range: the menu has 1 items");
  EXPECT_EQ(inner->items.size(), 1u) << "a refused insert changes nothing";

  // Inserting in order, at a place in the middle; the same node may sit in two menus.
  ASSERT_TRUE(insert_menu_items(*inner, 0, {node(MenuKind::item, "a"), node(MenuKind::check, "b")}));
  ASSERT_TRUE(insert_menu_items(*inner, 1, {leaf}));
  std::vector<std::string> ids;
  for (const auto& item : inner->items) ids.push_back(item->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "leaf", "b", "leaf"}));

  // Depth first: the submenu's own items come before its later siblings.
  ASSERT_TRUE(insert_menu_items(*root, 1, {node(MenuKind::item, "a")}));
  EXPECT_EQ(find_menu_item(*root, "a"), inner->items[0]);
  EXPECT_EQ(find_menu_item(*root, "root"), nullptr) << "the menu itself is not below itself";
  EXPECT_TRUE(menu_contains(*root, leaf.get()));

  // Removing at 3 takes the last leaf from [a, leaf, b, leaf] and answers it. Of the 3 items left,
  // position 3 is now out of range, since removal positions run only up to the count minus one.
  auto removed = remove_menu_item_at(*inner, 3);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, leaf);
  EXPECT_EQ(remove_menu_item_at(*inner, 3).message(), "position 3 is out of range: the menu has 3 items");
  // Removal by pointer takes the remaining leaf. A second try fails because the item is gone, and
  // no menu under root holds it any more.
  ASSERT_TRUE(remove_menu_item(*inner, leaf.get()));
  EXPECT_EQ(remove_menu_item(*inner, leaf.get()).message(), "the item is not in this menu");
  EXPECT_FALSE(menu_contains(*root, leaf.get()));
}

// Fixture for the menu tests: ok records a non-fatal failure when a command fails but still
// answers its value, failure answers the failure text, and window is the fake loop's "main"
// window.
class MenuPlugin : public ::testing::Test {
 protected:
  // Calls a menu command that must succeed.
  channel::Json ok(const std::string& command, channel::Json payload) {
    auto answer = calls.call("menu", command, std::move(payload));
    EXPECT_TRUE(answer.ok) << command << ": " << answer.failure();
    return answer.value;
  }
  std::string failure(const std::string& command, channel::Json payload) {
    return calls.call("menu", command, std::move(payload)).failure();
  }
  testing::FakeWindow& window() { return *calls.test().loop->windows.at("main"); }

  testing::PluginCalls calls;
};

TEST_F(MenuPlugin, BuildsMenusFromSpecsAndAnswersTheirItems) {
  calls.run([&] {
    // The spec nests a File submenu that holds an item with an accelerator, a separator, a checked
    // check item and the predefined quit item.
    const channel::Json menu =
        ok("new", {{"kind", "menu"},
                   {"items",
                    {{{"kind", "submenu"},
                      {"id", "file"},
                      {"text", "File"},
                      {"items",
                       {{{"kind", "item"}, {"id", "open"}, {"text", "Open"}, {"accelerator", "Ctrl+O"}},
                        {{"kind", "predefined"}, {"item", "separator"}},
                        {{"kind", "check"}, {"id", "wrap"}, {"text", "Wrap"}, {"checked", true}},
                        {{"kind", "predefined"}, {"item", "quit"}}}}}}}});
    EXPECT_EQ(menu["kind"], "menu");
    const auto rid = menu["rid"];
    // items answers each child with its own rid, so the submenu is reached through its first entry
    // and its children are then listed by that rid.
    const channel::Json file = ok("items", {{"rid", rid}})[0];
    EXPECT_EQ(file["id"], "file");
    const channel::Json items = ok("items", {{"rid", file["rid"]}});
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0]["text"], "Open");
    EXPECT_EQ(items[1]["item"], "separator");
    EXPECT_EQ(items[2]["checked"], true);
    // The predefined quit item gets the text "Quit" even though its spec gives none.
    EXPECT_EQ(items[3]["text"], "Quit");
    EXPECT_EQ(items[3]["kind"], "predefined");

    // An item found by id is the same handle as in the list.
    const channel::Json wrap = ok("get", {{"rid", rid}, {"id", "wrap"}});
    EXPECT_EQ(wrap["rid"], items[2]["rid"]);
    // An id found nowhere in the tree answers null rather than failing.
    EXPECT_EQ(ok("get", {{"rid", rid}, {"id", "nothing"}}), nullptr);

    // Items made before go in by rid; new ones by spec; positions count from 0.
    const channel::Json save = ok("new", {{"kind", "item"}, {"text", "Save"}});
    EXPECT_FALSE(save["id"].get<std::string>().empty()) << "an item without an id gets one";
    // File starts as [open, separator, wrap, quit]. Inserting save at 1 and then prepending new
    // gives [new, open, save, separator, wrap, quit], so save sits at 2.
    ok("insert", {{"rid", file["rid"]}, {"items", {{{"rid", save["rid"]}}}}, {"position", 1}});
    ok("prepend", {{"rid", file["rid"]}, {"items", {{{"kind", "item"}, {"id", "new"}, {"text", "New"}}}}});
    const channel::Json after = ok("items", {{"rid", file["rid"]}});
    EXPECT_EQ(after[0]["id"], "new");
    EXPECT_EQ(after[2]["id"], save["id"]);
    // remove_at answers the removed item, and removing save by rid brings the count back to 4.
    EXPECT_EQ(ok("remove_at", {{"rid", file["rid"]}, {"position", 0}})["id"], "new");
    ok("remove", {{"rid", file["rid"]}, {"item", save["rid"]}});
    EXPECT_EQ(ok("items", {{"rid", file["rid"]}}).size(), 4u);

    ok("set_text", {{"rid", wrap["rid"]}, {"text", "Wrap lines"}});
    EXPECT_EQ(ok("text", {{"rid", wrap["rid"]}}), "Wrap lines");
    ok("set_checked", {{"rid", wrap["rid"]}, {"checked", false}});
    EXPECT_EQ(ok("is_checked", {{"rid", wrap["rid"]}}), false);
    ok("set_enabled", {{"rid", wrap["rid"]}, {"enabled", false}});
    EXPECT_EQ(ok("is_enabled", {{"rid", wrap["rid"]}}), false);
    // A null accelerator clears the item's accelerator.
    ok("set_accelerator", {{"rid", wrap["rid"]}, {"accelerator", nullptr}});

    // create_default answers a menu whose top level holds these five submenus in this order.
    const channel::Json defaults = ok("create_default", channel::Json::object());
    std::vector<std::string> titles;
    for (const auto& submenu : ok("items", {{"rid", defaults["rid"]}})) titles.push_back(submenu["text"]);
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));

    // Both commands succeed and answer null here.
    EXPECT_EQ(ok("set_as_windows_menu_for_nsapp", {{"rid", rid}}), nullptr);
    EXPECT_EQ(ok("set_as_help_menu_for_nsapp", {{"rid", rid}}), nullptr);
  });
}

TEST_F(MenuPlugin, RefusesWhatAKindDoesNotHaveAndBadSpecs) {
  calls.run([&] {
    // A menu, an item and a 1 x 1 image give one rid of each resource kind, so each command can be
    // tried on a kind it does not accept.
    const auto menu = ok("new", {{"kind", "menu"}})["rid"];
    const auto item = ok("new", {{"kind", "item"}, {"text", "Open"}})["rid"];
    const auto image = calls.call("image", "new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}).value["rid"];
    struct Case {
      std::string command;
      channel::Json payload;
      std::string failure;
    };
    // Each case expects its exact failure text. Spec errors name the argument and the command,
    // while a resource of the wrong kind is named by its rid.
    const std::vector<Case> cases = {
        {"new", channel::Json::object(), "command new missing required key kind"},
        {"new",
         {{"kind", "button"}},
         "unknown menu item kind \"button\": expected menu, submenu, item, check or predefined"},
        {"new", {{"kind", "predefined"}, {"item", "services"}}, "unsupported predefined menu item \"services\""},
        {"new",
         {{"kind", "item"}, {"accelerator", "Ctrl+"}},
         "invalid accelerator \"Ctrl+\": an empty part (write the plus key as Plus)"},
        {"new",
         {{"kind", "item"}, {"text", 5}},
         "invalid args `text` for command `new`: invalid type: integer `5`, expected a string"},
        {"new",
         {{"kind", "menu"}, {"items", {{{"text", "x"}}}}},
         "invalid args `items` for command `new`: missing field `kind`"},
        {"new",
         {{"kind", "item"}, {"items", channel::Json::array()}},
         "only a menu or a submenu holds items, not an item"},
        {"append",
         {{"rid", menu}, {"items", {{{"rid", menu}}}}},
         "a menu cannot be an item of another menu: use a submenu"},
        {"append",
         {{"rid", item}, {"items", channel::Json::array()}},
         "only a menu or a submenu holds items, not an item"},
        {"set_checked", {{"rid", item}, {"checked", true}}, "An item has no checked state"},
        {"text", {{"rid", menu}}, "A menu has no text"},
        {"set_accelerator",
         {{"rid", item}, {"accelerator", "Hyper+K"}},
         "invalid accelerator \"Hyper+K\": \"hyper\" is not a modifier"},
        {"set_as_window_menu", {{"rid", item}}, "only a menu can be a window's menu bar, not an item"},
        {"popup", {{"rid", item}}, "only a menu or a submenu can pop up, not an item"},
        {"text", {{"rid", image}}, "resource " + image.dump() + " is not a menu or menu item"},
        {"set_icon", {{"rid", item}, {"icon", menu}}, "resource " + menu.dump() + " is not an image"},
        {"text", {{"rid", 4242}}, "The resource id 4242 is invalid."},
    };
    for (const Case& c : cases)
      EXPECT_EQ(failure(c.command, c.payload), c.failure) << c.command << " " << c.payload.dump();
  });
}

TEST_F(MenuPlugin, TheWindowDrawsItsMenuBarAgainOnChangesAndActivatedItemsReachThePage) {
  calls.run([&] {
    const channel::Json menu = ok("new", {{"kind", "menu"},
                                          {"items",
                                           {{{"kind", "submenu"},
                                             {"text", "Tools"},
                                             {"items",
                                              {{{"kind", "item"}, {"id", "go"}, {"text", "Go"}},
                                               {{"kind", "check"}, {"id", "dark"}, {"text", "Dark"}}}}}}}});
    // Setting a window menu answers null when the window had none, and the fake window's menu_bar
    // then holds the tree.
    EXPECT_EQ(ok("set_as_window_menu", {{"rid", menu["rid"]}}), nullptr);
    ASSERT_TRUE(window().menu_bar);
    EXPECT_EQ(window().menu_bar->items[0]->text, "Tools");

    // A change anywhere below the menu bar draws it again; a menu elsewhere does not.
    const int drawn = window().menu_bar_drawn;
    // A change of text under the menu bar causes exactly one more draw, and a change to an item in
    // no window's menu causes none.
    const channel::Json go = ok("get", {{"rid", menu["rid"]}, {"id", "go"}});
    ok("set_text", {{"rid", go["rid"]}, {"text", "Go on"}});
    EXPECT_EQ(window().menu_bar_drawn, drawn + 1);
    EXPECT_EQ(window().menu_bar->items[0]->items[0]->text, "Go on");
    const auto other = ok("new", {{"kind", "item"}, {"text", "Elsewhere"}})["rid"];
    ok("set_text", {{"rid", other}, {"text", "Still elsewhere"}});
    EXPECT_EQ(window().menu_bar_drawn, drawn + 1);

    // The icon keeps the image's pixels after the image itself is closed.
    const auto image = calls.call("image", "new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}).value["rid"];
    ok("set_icon", {{"rid", go["rid"]}, {"icon", image}});
    EXPECT_TRUE(calls.call("resources", "close", {{"rid", image}}).ok);
    ASSERT_TRUE(window().menu_bar->items[0]->items[0]->icon);
    EXPECT_EQ(window().menu_bar->items[0]->items[0]->icon->rgba, (channel::Bytes{1, 2, 3, 4}));

    // The page listens for menu events; the person activates two items.
    auto listened =
        calls.call("event", "listen", {{"event", kMenuEvent}, {"target", {{"kind", "Any"}}}, {"handler", 77}});
    ASSERT_TRUE(listened.ok) << listened.failure();
    window().evaluated.clear();
    MenuNode& tools = *window().menu_bar->items[0];
    window().activate_menu_item(*tools.items[0]);
    tools.items[1]->checked = true;  // as the platform leaves a check item it has turned over
    window().activate_menu_item(*tools.items[1]);
    calls.test().loop->drain();
    ASSERT_EQ(window().evaluated.size(), 2u);
    // A plain item's payload carries only its id. A check item's payload also carries its checked
    // state, read after the platform has turned it over.
    EXPECT_NE(window().evaluated[0].find(R"("payload":{"id":"go"})"), std::string::npos) << window().evaluated[0];
    EXPECT_NE(window().evaluated[1].find(R"("payload":{"id":"dark","checked":true})"), std::string::npos)
        << window().evaluated[1];
    // The check state set on the drawn node is read back through is_checked.
    EXPECT_EQ(ok("is_checked", {{"rid", ok("get", {{"rid", menu["rid"]}, {"id", "dark"}})["rid"]}}), true);

    // Setting another menu answers the one before.
    const channel::Json second = ok("create_default", channel::Json::object());
    // set_as_app_menu answers the rid of the menu that was set as the window menu before it.
    EXPECT_EQ(ok("set_as_app_menu", {{"rid", second["rid"]}})["rid"], menu["rid"]);
    // popup records the menu in popped_up, and its first submenu is still "Tools".
    ok("popup", {{"rid", menu["rid"]}});
    ASSERT_TRUE(window().popped_up);
    EXPECT_EQ(window().popped_up->items[0]->text, "Tools");
  });
}

}  // namespace
}  // namespace zephrune::plugins
