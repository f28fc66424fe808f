// Events: name checks, which listeners an emission reaches, and delivery into the page.
#include "plugins/event.h"

#include <gtest/gtest.h>

#include "test_app.h"

namespace zephrune::plugins {
namespace {

using channel::EventTarget;
using testing::call_command;
using testing::make_test_app;

// Each bad name must fail with one fixed text that quotes the name as a JSON string, so a newline
// shows as \n and the empty name shows as two quote marks. "ü" is refused, so only ASCII letters
// count as letters here, while a lone digit such as "0" passes.
TEST(EventName, OnlyLettersDigitsAndFourMarksPass) {
  for (const char* good : {"a", "zephrune://resize", "menu/item-1", "A_b:c", "0"}) {
    EXPECT_TRUE(check_event_name(good)) << good;
  }
  for (const char* bad : {"", "with space", "dot.ted", "ü", "semi;colon", "new\nline"}) {
    const Status status = check_event_name(bad);
    ASSERT_FALSE(status) << bad;
    EXPECT_EQ(status.message(), "invalid event name " + channel::Json(std::string(bad)).dump() +
                                    ": only letters, digits, \"-\", \"/\", \":\" and \"_\" are allowed");
  }
}

// A case with no kind expects from_json to fail, and label_or_error then holds the exact failure
// text. Otherwise it holds the expected label, which is empty for Any. A bare string such as
// "main" reads as an AnyLabel target.
TEST(EventTargetForm, ReadsThePageFormsAndNamesWhatIsWrong) {
  struct Case {
    channel::Json json;
    std::optional<EventTarget::Kind> kind;
    std::string label_or_error;
  };
  using Kind = EventTarget::Kind;
  const std::vector<Case> cases = {
      {{{"kind", "Any"}}, Kind::any, ""},
      {{{"kind", "Window"}, {"label", "main"}}, Kind::window, "main"},
      {{{"kind", "Webview"}, {"label", "main"}}, Kind::webview, "main"},
      {{{"kind", "AnyLabel"}, {"label", "x"}}, Kind::any_label, "x"},
      {"main", Kind::any_label, "main"},
      {{{"kind", "Window"}}, std::nullopt, "a `Window` target needs a `label` text"},
      {{{"kind", "Tray"}},
       std::nullopt,
       "unknown target kind `Tray`, expected one of `Any`, `AnyLabel`, `Window`, `Webview`"},
      {{{"label", "main"}}, std::nullopt, "a target needs a `kind` text"},
      {5, std::nullopt, "invalid type: integer `5`, expected a target"},
  };
  for (const Case& c : cases) {
    const Result<EventTarget> target = EventTarget::from_json(c.json);
    if (!c.kind) {
      ASSERT_FALSE(target) << c.json.dump();
      EXPECT_EQ(target.message(), c.label_or_error);
      continue;
    }
    ASSERT_TRUE(target) << c.json.dump() << ": " << target.message();
    EXPECT_EQ(target->kind, *c.kind) << c.json.dump();
    EXPECT_EQ(target->label, c.label_or_error) << c.json.dump();
  }
}

// Keeps only the handler ids of the recipients, in the order recipients() yields them, so the
// comparisons below check order as well as membership.
std::vector<std::uint32_t> handlers_reached(const EventListeners& table, std::string_view event,
                                            const EventTarget& to) {
  std::vector<std::uint32_t> out;
  for (const auto& recipient : table.recipients(event, to)) out.push_back(recipient.handler);
  return out;
}

TEST(EventListenerTable, AnEmissionReachesTheListenersOfItsNameAndTarget) {
  EventListeners table;
  // Handlers: 1 wants everything, in window/webview "main"; 2 wants window "main"; 3 wants
  // webview "main"; 4 wants anything labelled "main"; 5 wants window "other"; 6 listens to
  // another event; 7 wants everything but lives in "other".
  table.listen("e", EventTarget::any(), "main", "main", 1);
  table.listen("e", EventTarget::window("main"), "main", "main", 2);
  table.listen("e", EventTarget::webview("main"), "main", "main", 3);
  table.listen("e", EventTarget::any_label("main"), "main", "main", 4);
  table.listen("e", EventTarget::window("other"), "main", "main", 5);
  table.listen("f", EventTarget::any(), "main", "main", 6);
  table.listen("e", EventTarget::any(), "other", "other", 7);

  using Ids = std::vector<std::uint32_t>;
  // An Any emission reaches every listener of "e", whatever its target or webview, but never
  // handler 6, which listens to "f".
  EXPECT_EQ(handlers_reached(table, "e", EventTarget::any()), (Ids{1, 2, 3, 4, 5, 7}));
  // Window "main" reaches 1 (an Any listener living in "main"), 2 and 4. It does not reach 3,
  // whose Webview target differs in kind, nor 7, whose Any listener lives in "other".
  EXPECT_EQ(handlers_reached(table, "e", EventTarget::window("main")), (Ids{1, 2, 4}));
  EXPECT_EQ(handlers_reached(table, "e", EventTarget::webview("main")), (Ids{1, 3, 4}));
  // AnyLabel "main" reaches both the Window and the Webview listeners of that label, so 2 and 3
  // both appear.
  EXPECT_EQ(handlers_reached(table, "e", EventTarget::any_label("main")), (Ids{1, 2, 3, 4}));
  // Window "other" reaches 5, which lives in "main" but names "other" as its target, and 7, whose
  // Any listener lives in "other".
  EXPECT_EQ(handlers_reached(table, "e", EventTarget::window("other")), (Ids{5, 7}));
  EXPECT_EQ(handlers_reached(table, "e", EventTarget::window("nobody")), Ids{});
  EXPECT_EQ(handlers_reached(table, "g", EventTarget::any()), Ids{});
}

TEST(EventListenerTable, IdsAreDistinctAndRemovalIsPerListenerAndPerWebview) {
  EventListeners table;
  const std::uint32_t a = table.listen("e", EventTarget::any(), "main", "main", 1);
  const std::uint32_t b = table.listen("e", EventTarget::any(), "main", "main", 2);
  table.listen("e", EventTarget::any(), "other", "other", 3);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);

  table.unlisten("f", a);  // the wrong name removes nothing
  // An id that no listener has is ignored as well, so neither call changes the recipients.
  table.unlisten("e", 999);
  EXPECT_EQ(handlers_reached(table, "e", EventTarget::any()), (std::vector<std::uint32_t>{1, 2, 3}));
  table.unlisten("e", a);
  EXPECT_EQ(handlers_reached(table, "e", EventTarget::any()), (std::vector<std::uint32_t>{2, 3}));
  // forget_webview drops every listener living in "main", here handler 2, which leaves only 3 from
  // "other".
  table.forget_webview("main");
  EXPECT_EQ(handlers_reached(table, "e", EventTarget::any()), (std::vector<std::uint32_t>{3}));
  EXPECT_NE(table.listen("e", EventTarget::any(), "main", "main", 4), a) << "ids are never reused";
}

TEST(EventPluginCommands, ListenEmitAndUnlistenThroughTheChannel) {
  auto test = make_test_app();
  ASSERT_TRUE(test.app);
  // The script runs inside the fake event loop once run() starts, so commands and drains happen on
  // the loop's thread.
  test.loop->script = [&](testing::FakeEventLoop& loop) {
    auto& page = loop.windows.at("main")->evaluated;
    // Listening answers the new listener's id as an unsigned number, and the page later sees that
    // id in each delivery.
    const auto listen =
        call_command(test, "plugin:event|listen", {{"event", "ping"}, {"target", {{"kind", "Any"}}}, {"handler", 77u}});
    ASSERT_TRUE(listen.ok) << listen.value;
    ASSERT_TRUE(listen.value.is_number_unsigned());
    const auto id = listen.value.get<std::uint32_t>();

    page.clear();
    EXPECT_TRUE(call_command(test, "plugin:event|emit", {{"event", "ping"}, {"payload", {{"n", "\u2028"}}}}).ok);
    // Emitting only queues the delivery. Draining runs it, after which exactly one script has been
    // evaluated.
    loop.drain();
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0], "window.__ZEPHRUNE_INTERNALS__.deliverEvent({\"event\":\"ping\",\"id\":" + std::to_string(id) +
                           ",\"payload\":{\"n\":\"\\u2028\"}}, [77]);");

    // The host's own emission, from a worker, reaches the page on the main thread.
    page.clear();
    // join waits for the worker, but the script still appears only after drain runs the queued
    // work.
    std::thread([&] { test.app->emit_event("ping", 1, EventTarget::window("main")); }).join();
    loop.drain();
    ASSERT_EQ(page.size(), 1u);
    EXPECT_NE(page[0].find("\"payload\":1}, [77]"), std::string::npos) << page[0];

    page.clear();
    // Nothing reaches the page here. emit_to names "other", which has no listener, and after
    // unlisten the plain emit finds no listener for "ping".
    EXPECT_TRUE(call_command(test, "plugin:event|emit_to", {{"target", "other"}, {"event", "ping"}}).ok);
    EXPECT_TRUE(call_command(test, "plugin:event|unlisten", {{"event", "ping"}, {"eventId", id}}).ok);
    EXPECT_TRUE(call_command(test, "plugin:event|emit", {{"event", "ping"}}).ok);
    loop.drain();
    EXPECT_TRUE(page.empty()) << page[0];

    struct Failure {
      std::string command;
      channel::Json payload;
      std::string text;
    };
    // Each failure answers ok false with the exact text as its value. The texts name the command
    // and the key, as for a missing target or eventId, or a handler that is not a u32.
    const std::vector<Failure> failures = {
        {"listen",
         {{"event", "a b"}, {"target", "main"}, {"handler", 1}},
         "invalid event name \"a b\": only letters, digits, \"-\", \"/\", \":\" and \"_\" are allowed"},
        {"listen", {{"event", "a"}, {"handler", 1}}, "command listen missing required key target"},
        {"listen",
         {{"event", "a"}, {"target", "main"}, {"handler", "x"}},
         "invalid args `handler` for command `listen`: invalid type: string \"x\", expected u32"},
        {"emit",
         {{"event", 3}},
         "invalid args `event` for command `emit`: invalid type: integer `3`, expected a string"},
        {"emit_to",
         {{"event", "a"}, {"target", {{"kind", "Nope"}}}},
         "invalid args `target` for command `emit_to`: unknown target kind `Nope`, expected one of `Any`, `AnyLabel`, "
         "`Window`, `Webview`"},
        {"unlisten", {{"event", "a"}}, "command unlisten missing required key eventId"},
    };
    for (const Failure& f : failures) {
      const auto outcome = call_command(test, "plugin:event|" + f.command, f.payload);
      EXPECT_FALSE(outcome.ok) << f.command;
      EXPECT_EQ(outcome.value, f.text) << f.command;
    }
    // Closes the only window once the checks are done.
    loop.close_window("main");
  };
  test.app->run();
}

TEST(EventPluginCommands, WindowEventsReachListenersOfThatWindow) {
  auto test = make_test_app();
  ASSERT_TRUE(test.app);
  test.loop->script = [&](testing::FakeEventLoop& loop) {
    auto& window = *loop.windows.at("main");
    ASSERT_TRUE(
        call_command(
            test, "plugin:event|listen",
            {{"event", "zephrune://resize"}, {"target", {{"kind", "Window"}, {"label", "main"}}}, {"handler", 5u}})
            .ok);
    window.evaluated.clear();
    ASSERT_TRUE(window.options.on_window_event);
    // The window's event callback takes a name and a payload and delivers them to listeners of
    // that window, here handler 5 with the size object as payload.
    window.options.on_window_event({"zephrune://resize", {{"width", 800}, {"height", 600}}});
    loop.drain();
    ASSERT_EQ(window.evaluated.size(), 1u);
    EXPECT_NE(window.evaluated[0].find("{\"width\":800,\"height\":600}}, [5]"), std::string::npos)
        << window.evaluated[0];
    loop.close_window("main");
  };
  test.app->run();
}

}  // namespace
}  // namespace zephrune::plugins
