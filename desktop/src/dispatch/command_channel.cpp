// Reception, checks, routing and delivery of calls from the page.
#include "dispatch/command_channel.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>

#include "acl/command_access.h"
#include "app/page_scripts.h"
#include "app/runtime.h"
#include "build_values.h"
#include "channel/channel.h"
#include "channel/errors.h"
#include "util/headers.h"

namespace zephrune::dispatch {

using channel::Body;
using channel::Bytes;
using channel::CallReading;
using channel::Command;
using channel::CommandAnswer;
using channel::CommandCall;
using channel::CommandKind;
using channel::Invoke;
using channel::Json;
using channel::Responder;
using channel::UnreadCall;

namespace {

// Every path settles or drops `responder` exactly through the handler's result or its exception,
// whether the command runs here or on a worker.
void run_command(app::Application& app, const Command& command, Invoke invoke, std::shared_ptr<Responder> responder) {
  // The handler is copied into the wrapper, so the worker task does not refer to `command` after
  // run_command has returned.
  auto run = [handler = command.handler](const Invoke& call, const std::shared_ptr<Responder>& answer) {
    // No exception crosses into the dispatch or a worker: it becomes the call's failure.
    try {
      answer->settle(handler(call));
    } catch (const std::exception& e) {
      answer->reject(e.what());
    }
  };
  // A synchronous command runs on the calling thread and answers through the caller's responder
  // directly.
  if (command.kind == CommandKind::sync) return run(invoke, responder);
  // An answer made on a worker reaches the webview through the main thread.
  auto from_worker = std::make_shared<Responder>(
      [&app, responder](CommandAnswer answer) {
        // Answers and drops made on the worker are both posted to the main thread, where the
        // original responder is used; the shared_ptr captures keep it alive until then.
        app.event_loop().post_to_main(
            [responder, answer = std::move(answer)]() mutable { responder->answer(std::move(answer)); });
      },
      [&app, responder] { app.event_loop().post_to_main([responder] { responder->drop(); }); });
  // The task owns the moved `invoke` and its own copy of `run` and `from_worker`, so nothing in it
  // depends on this stack frame.
  app::spawn_task([run, invoke = std::move(invoke), from_worker] { run(invoke, from_worker); });
}

// A null `body` gives an empty text/plain answer; the outcome header is listed in
// Access-Control-Expose-Headers so the page's script can read it across origins.
util::SchemeResponse scheme_answer(const std::string& origin, std::string_view outcome, const Body* body) {
  util::SchemeResponse response;
  response.headers = {{channel::kResponseHeader, std::string(outcome)},
                      {"Access-Control-Allow-Origin", origin},
                      {"Access-Control-Expose-Headers", channel::kResponseHeader}};
  if (body == nullptr) {
    response.headers.emplace_back("Content-Type", "text/plain");
    return response;
  }
  if (const auto* json = std::get_if<Json>(body)) {
    response.headers.emplace_back("Content-Type", "application/json");
    // The JSON is written compactly without escaping non-ASCII text, and invalid UTF-8 is replaced
    // instead of making the dump throw.
    const std::string text = json->dump(-1, ' ', false, Json::error_handler_t::replace);
    response.body.assign(text.begin(), text.end());
  } else {
    response.headers.emplace_back("Content-Type", "application/octet-stream");
    // Any body that is not JSON is sent as bytes, unchanged.
    response.body = std::get<Bytes>(*body);
  }
  return response;
}

void write_dropped_line(const UnreadCall& call) {
  const std::string line = channel::dropped_call_line(call);
  // One write to standard error; a short or failed write is not retried and its count is ignored.
  [[maybe_unused]] const ssize_t written = ::write(2, line.data(), line.size());
}

class ChannelPlugin final : public app::Plugin {
 public:
  ChannelPlugin() : Plugin(channel::kChannelPluginName) {
    // The id header is accepted only when non-empty, all printable ASCII, and a whole unsigned
    // 32-bit number with at most one leading '+': "+42" gives 42, while "42 ", "+", "-1" and
    // "4294967296" all fail as a missing header.
    add_command("fetch", CommandKind::sync, [](const Invoke& invoke) -> Result<Json> {
      const std::optional<std::string> header = invoke.header(channel::kChannelIdHeader);
      std::uint32_t id = 0;
      bool valid = header.has_value() && !header->empty();
      if (valid) {
        std::string_view text = *header;
        for (char c : text) valid = valid && c >= 0x20 && c < 0x7f;
        if (text.starts_with('+')) text.remove_prefix(1);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
        // `end` must reach the end of the text, so trailing characters after the digits make the
        // id invalid.
        valid = valid && !text.empty() && error == std::errc() && end == text.data() + text.size();
      }
      if (!valid) return Error{"missing channel id header"};
      // The body is looked up by the calling webview's label together with the id; bytes come back
      // as a bytes answer and JSON as the value itself.
      std::optional<Body> body = invoke.host->channel_data().take(invoke.webview_label, id);
      if (!body) return Error{"data not found"};
      if (auto* bytes = std::get_if<Bytes>(&*body)) return channel::bytes_answer(std::move(*bytes));
      return std::get<Json>(std::move(*body));
    });
  }
};

}  // namespace

std::vector<std::string> local_schemes() { return {build::kAssetScheme, channel::kIpcScheme}; }

void dispatch_command_call(app::Application& app, CommandCall call, const std::string& webview_label,
                           std::shared_ptr<Responder> responder) {
  // The key is compared again here, so a call that reaches dispatch by either transport is dropped
  // unanswered and logged without it.
  if (call.invoke_key != app.invoke_key()) {
    write_dropped_line(UnreadCall{UnreadCall::Kind::wrong_key, {}, call.command, call.invoke_key, {}});
    responder->drop();
    return;
  }
  // A webview whose resource table is gone gets the fixed kWebviewGone text before any permission
  // work.
  if (app.webview_resources(webview_label) == nullptr) return responder->reject(channel::kWebviewGone);

  // Only origins of the asset and ipc schemes count as local; every other origin, including
  // "null", is checked as remote under its own text.
  const acl::Origin origin =
      channel::is_local_origin(call.origin, local_schemes()) ? acl::Origin::local() : acl::Origin::remote(call.origin);
  const std::string& window_label = webview_label;  // one webview per window, sharing its label
  Result<acl::CommandAccess> access = acl::decide_command_access(app.context().permissions, call.command, window_label,
                                                                 webview_label, origin, channel::kFetchCommand);
  // A denied call is rejected with the access decision's own message.
  if (!access) return responder->reject(access.message());

  const Command* command = nullptr;
  std::string command_name;
  // When the name splits into a plug-in and a command, the plug-in must be registered; the
  // not-found text then names only the command part.
  if (const std::optional<acl::PluginCommand> target = acl::split_plugin_command(call.command)) {
    app::Plugin* plugin = app.plugins().find(target->plugin);
    if (plugin == nullptr) return responder->reject("plugin " + std::string(target->plugin) + " not found");
    command = plugin->find_command(target->command);
    command_name = std::string(target->command);
  } else {
    // A bare name belongs to the program's own command table.
    command = app.own_command(call.command);
    command_name = call.command;
  }
  if (command == nullptr) return responder->reject("Command " + command_name + " not found");

  Invoke invoke;
  invoke.host = &app;
  invoke.command = std::move(command_name);
  invoke.payload = std::move(call.payload);
  invoke.headers = std::move(call.headers);
  invoke.window_label = window_label;
  invoke.webview_label = webview_label;
  run_command(app, *command, std::move(invoke), std::move(responder));
}

void command_scheme_handler(app::Application& app, const util::SchemeRequest& request,
                            const platform::Responder& respond) {
  // A request without an Origin header is answered with "null" as its allowed origin, in the
  // preflight and in every answer.
  const std::string origin = util::find_header(request.headers, "Origin").value_or("null");
  // The preflight is answered with 204 before any key check, echoing the requested headers (or
  // "*") and a Max-Age of 0 so it is not cached.
  if (request.method == "OPTIONS") {
    util::SchemeResponse preflight;
    preflight.status = 204;
    preflight.headers = {{"Access-Control-Allow-Origin", origin},
                         {"Access-Control-Allow-Methods", "POST"},
                         {"Access-Control-Allow-Headers",
                          util::find_header(request.headers, "Access-Control-Request-Headers").value_or("*")},
                         {"Access-Control-Max-Age", "0"}};
    return respond(std::move(preflight));
  }
  // The answer callback turns `ok` into the "ok" or "error" outcome; a drop answers "dropped" with
  // no body.
  auto responder = std::make_shared<Responder>(
      [respond, origin](const CommandAnswer& answer) {
        respond(scheme_answer(origin, answer.ok ? "ok" : "error", &answer.body));
      },
      [respond, origin] { respond(scheme_answer(origin, "dropped", nullptr)); });
  CallReading call = channel::read_scheme_call(request, app.invoke_key());
  if (auto* unread = std::get_if<UnreadCall>(&call)) {
    // Only refused reads get their message back; unreadable and wrong-key calls both get the bare
    // dropped answer, and only wrong-key ones are logged.
    if (unread->kind == UnreadCall::Kind::refused) return responder->reject(unread->message);
    // Without the key the caller learns nothing: no text, whatever its origin.
    if (unread->kind == UnreadCall::Kind::wrong_key) write_dropped_line(*unread);
    return responder->drop();
  }
  dispatch_command_call(app, std::get<CommandCall>(std::move(call)), request.webview_label, std::move(responder));
}

void install_command_channel(app::Application& app) {
  app::WebviewExtensions& extensions = app.webview_extensions();
  // Without configured windows the label is "main"; the same label is given to the page as both
  // its window and its webview label.
  const std::string& label = app.config().windows.empty() ? std::string("main") : app.config().windows[0].label;
  // The bridge script receives the fetch command's name and this run's invoke key, which the
  // page's calls must carry to pass the key checks.
  extensions.init_scripts = {
      std::string(app::scripts::kIpc),
      std::string(app::scripts::kInternals),
      app::scripts::render(app::scripts::kBridge, {{"__ZEPHRUNE_OS_NAME__", "linux"},
                                                   {"__ZEPHRUNE_FETCH_COMMAND__", channel::kFetchCommand},
                                                   {"__ZEPHRUNE_INVOKE_KEY__", app.invoke_key()}}),
      app::scripts::render(app::scripts::kLabels,
                           {{"__ZEPHRUNE_WINDOW_LABEL__", label}, {"__ZEPHRUNE_WEBVIEW_LABEL__", label}}),
      std::string(app::scripts::kCore),
  };
  // The handler holds `app` by reference, so the application must outlive every webview that can
  // still use the scheme.
  extensions.schemes.emplace_back(channel::kIpcScheme,
                                  [&app](util::SchemeRequest request, platform::Responder respond) {
                                    command_scheme_handler(app, request, respond);
                                  });
  extensions.message_channel = channel::kMessageChannel;
  extensions.on_message = [&app](const std::string& webview_label, const platform::ScriptMessage& message,
                                 const platform::MessageReply& reply) {
    CallReading reading = channel::read_message_call(message.body, message.page_url, app.invoke_key());
    if (auto* unread = std::get_if<UnreadCall>(&reading)) {
      if (unread->kind == UnreadCall::Kind::wrong_key) write_dropped_line(*unread);
      // A malformed call with the key is answered as a failure when it names its error id;
      // anything else is no call of the bridge, and its post settles with no value.
      if (unread->kind == UnreadCall::Kind::refused && unread->error_id) {
        // A refused call with an error id gets {"ok": false, "json": message}; unreadable,
        // wrong-key and id-less refusals get no reply.
        reply(channel::message_reply_json({false, Json(unread->message)}));
      }
      return;
    }
    // Only an answer callback is given here; each answer is sent back as the JSON text of
    // message_reply_json.
    auto responder = std::make_shared<Responder>(
        [reply](const CommandAnswer& answer) { reply(channel::message_reply_json(answer)); });
    dispatch_command_call(app, std::get<CommandCall>(std::move(reading)), webview_label, std::move(responder));
  };
}

std::unique_ptr<app::Plugin> make_channel_plugin() { return std::make_unique<ChannelPlugin>(); }

}  // namespace zephrune::dispatch
