// The platform layer's real window, in this process: once the window is closed, nothing that was
// handed to it for the page (its scheme handler, its message receiver, its event receiver) is
// called again, and none of them is kept.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/linux/gtk_event_loop.h"
#include "platform/linux/webkit_environment.h"

namespace zephrune::platform {
namespace {

constexpr char kTitle[] = "Closing window";

// What the window's handlers saw, and how far the test has got.
struct Watch {
  int requests = 0;
  int messages = 0;
  int events = 0;
  bool closed = false;
  int calls_after_close = 0;
  std::weak_ptr<int> scheme_handler;
  std::weak_ptr<int> message_handler;
  std::weak_ptr<int> event_handler;
  std::chrono::steady_clock::time_point deadline;
  EventLoop* loop = nullptr;

  void called() {
    if (closed) ++calls_after_close;
  }
  bool handlers_gone() const {
    return scheme_handler.expired() && message_handler.expired() && event_handler.expired();
  }
};

GtkWindow* find_toplevel(const char* title) {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    const char* its_title = gtk_window_get_title(GTK_WINDOW(item->data));
    if (its_title != nullptr && std::string(its_title) == title) found = GTK_WINDOW(item->data);
  }
  g_list_free(toplevels);
  return found;
}

// Checked every few milliseconds: closes the window once its page has called both handlers, and
// stops the loop once every handler is gone (or the time is up).
gboolean step(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (std::chrono::steady_clock::now() > watch->deadline) {
    watch->loop->quit(1);
    return G_SOURCE_REMOVE;
  }
  if (!watch->closed && watch->requests > 0 && watch->messages > 0) {
    if (GtkWindow* window = find_toplevel(kTitle)) gtk_window_close(window);
  }
  if (watch->closed && watch->handlers_gone()) {
    watch->loop->quit(0);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

TEST(ClosedWindow, NothingHandedToItIsCalledOrKeptAfterItIsDestroyed) {
  gtk::choose_webview_compositing(/*accelerated=*/false);
  auto loop = gtk::create_event_loop();
  ASSERT_TRUE(loop) << loop.message();
  ASSERT_TRUE((*loop)->webview_runtime_installed());

  Watch watch;
  watch.loop = loop->get();
  watch.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);

  const auto open = [&] {
    auto scheme_token = std::make_shared<int>();
    auto message_token = std::make_shared<int>();
    auto event_token = std::make_shared<int>();
    watch.scheme_handler = scheme_token;
    watch.message_handler = message_token;
    watch.event_handler = event_token;

    WindowOptions config;
    config.label = "closing";
    config.title = kTitle;
    config.width = 320;
    config.height = 240;
    WebviewOptions options;
    options.label = config.label;
    options.start_url = "closing-test://localhost/";
    options.accelerated_compositing = false;
    // The page tells the host it runs, over the message channel.
    options.init_scripts = {"window.webkit.messageHandlers.ipc.postMessage('loaded');"};
    options.schemes.emplace_back("closing-test", [&watch, scheme_token](util::SchemeRequest, Responder respond) {
      watch.called();
      ++watch.requests;
      util::SchemeResponse page;
      page.headers = {{"Content-Type", "text/html"}};
      const std::string html = "<!doctype html><title>closing</title><p>closing</p>";
      page.body.assign(html.begin(), html.end());
      respond(std::move(page));
    });
    options.message_channel = "ipc";
    options.on_message = [&watch, message_token](ScriptMessage, MessageReply reply) {
      watch.called();
      ++watch.messages;
      reply("null");
    };
    options.on_window_event = [&watch, event_token](WindowEvent) {
      watch.called();
      ++watch.events;
    };
    auto window = (*loop)->create_window(config, std::move(options));
    ASSERT_TRUE(window) << window.message();
    // Only the handlers hold the tokens now; the window object itself is not kept here either.
  };

  g_timeout_add(5, &step, &watch);
  const int exit_code = (*loop)->run(open, [&](const std::string& label) {
    EXPECT_EQ(label, "closing");
    watch.closed = true;
  });

  EXPECT_EQ(exit_code, 0) << "the window was not closed and its handlers let go within the time: " << watch.requests
                          << " requests, " << watch.messages << " messages, closed " << watch.closed;
  EXPECT_GT(watch.requests, 0);
  EXPECT_GT(watch.messages, 0);
  EXPECT_GT(watch.events, 0) << "the close request, at least, is told to the page";
  EXPECT_TRUE(watch.closed);
  EXPECT_TRUE(watch.scheme_handler.expired()) << "the scheme handler outlives the window";
  EXPECT_TRUE(watch.message_handler.expired()) << "the message receiver outlives the window";
  EXPECT_TRUE(watch.event_handler.expired()) << "the event receiver outlives the window";
  EXPECT_EQ(watch.calls_after_close, 0);
}

}  // namespace
}  // namespace zephrune::platform
