// The command channel: every call from the page is checked and routed here, and answered once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "channel/command_call.h"

namespace zephrune::dispatch {

/// The schemes whose "<scheme>://localhost" origins count as local content.
std::vector<std::string> local_schemes();

/// Checks a call (invoke key, origin, permission) and routes it to its plug-in's command:
/// synchronous commands run here on the main thread, asynchronous ones as worker tasks.
/// Failures are answered through `responder` with their exact texts; a wrong key is dropped.
void dispatch_command_call(app::Application& app, channel::CommandCall call, const std::string& webview_label,
                           std::shared_ptr<channel::Responder> responder);

/// Answers a scheme-transport request: a preflight, or a call read and dispatched.
void command_scheme_handler(app::Application& app, const util::SchemeRequest& request,
                            const platform::Responder& respond);

/// Adds the page start-up scripts, the command scheme and the message channel to every webview.
void install_command_channel(app::Application& app);

/// The channel plug-in with the fetch command for held channel bodies.
std::unique_ptr<app::Plugin> make_channel_plugin();

}  // namespace zephrune::dispatch
