// The main routine: builder, plug-ins, context creation thread, build, run.
#include "program.h"

#include <cstdlib>
#include <optional>

#include "app/context.h"
#include "app/rendering.h"
#include "app/starting_executable.h"
#include "app/startup.h"
#include "dispatch/command_channel.h"
#include "platform/linux/desktop_shell.h"
#include "platform/linux/gdk_image.h"
#include "platform/linux/gtk_event_loop.h"
#include "platform/linux/webkit_environment.h"
#include "plugins/plugins.h"
#include "updater/updater_plugin.h"
#include "util/fatal.h"

namespace zephrune {

void program_main(int argc, char** argv, const assets::AssetTable& assets, const ProgramHooks& hooks) {
  // First, while this is the only thread: the choice goes into the environment.
  platform::gtk::choose_webview_compositing(app::accelerated_compositing_for_this_run());
  app::AppBuilder builder(app::make_invoke_key());
  builder.plugin(plugins::make_opener_plugin(platform::gtk::make_desktop_shell()))
      .plugin(updater::make_updater_plugin())
      .plugin(plugins::make_process_plugin());
  if (hooks.builder) hooks.builder(builder);

  // GTK starts while the context is built.
  std::optional<app::ApplicationContext> context;
  app::run_on_thread_and_wait(
      "generated-context", app::kContextThreadStack, [&] { context.emplace(app::build_application_context(assets)); },
      /*meanwhile=*/[] { platform::gtk::start_gtk(); });
  // The webview library loads while the display opens, the application is built and GTK reads
  // its theme, so the window can be made the moment all are done. It starts only now: the loader
  // holds the dynamic linker's lock (and GModule's) throughout, and GTK's start (which loads
  // modules) and the context thread (whose start and exit take that lock) would otherwise wait
  // for all of it.
  platform::gtk::start_loading_webkit();
  platform::gtk::open_display();
  if (hooks.context) hooks.context(*context);

  const Result<std::string>& executable = app::starting_executable_path();
  auto application = builder.core_plugins(plugins::make_core_plugins(&platform::gtk::decode_image))
                         .channel_plugin(dispatch::make_channel_plugin())
                         .build(std::move(*context), &platform::gtk::create_event_loop,
                                app::capture_arguments(argc, argv, executable ? *executable : std::string()));
  if (!application) {
    util::report_fatal_error("error while running the Zephrune desktop application: " + application.message());
  }
  dispatch::install_command_channel(**application);
  app::end_process((*application)->run());
}

}  // namespace zephrune
