// The application shell without a display: plug-in order, set-up, windows, schemes and exit.
#include "app/application.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "fake_event_loop.h"
#include "plugins/plugins.h"
#include "test_app.h"

namespace zephrune::app {
namespace {

using testing::FakeEventLoop;

// Counts how many times setup runs on this instance. The counter belongs to the test and must
// outlive the plugin.
class CountingPlugin : public Plugin {
 public:
  CountingPlugin(std::string name, int* count) : Plugin(std::move(name)), m_count(count) {}
  Status setup(Application&, const nlohmann::ordered_json&) override {
    ++*m_count;
    return ok_status();
  }

 private:
  int* m_count;
};

// The app owns the loop once built, so `loop` is a non-owning pointer that stays valid only while
// `app` lives. Both stay empty when the build fails.
struct Built {
  std::unique_ptr<Application> app;
  FakeEventLoop* loop = nullptr;
};

// The raw loop pointer is taken before ownership moves into the factory. Core plugins and the
// channel plugin are added after whatever the caller already registered. The single argument
// becomes captured_arguments(). On failure it records a non-fatal failure and returns an empty
// Built, so callers stop at ASSERT_TRUE(built.app).
Built build(AppBuilder& builder, bool runtime = true, AppConfig config = make_app_config()) {
  auto loop = std::make_unique<FakeEventLoop>(runtime);
  FakeEventLoop* raw = loop.get();
  ApplicationContext context = build_application_context(assets::kAssetTable);
  context.config = std::move(config);
  auto app = builder.core_plugins(plugins::make_core_plugins(&platform::gtk::decode_image))
                 .channel_plugin(dispatch::make_channel_plugin())
                 .build(std::move(context),
                        [&]() -> Result<std::unique_ptr<platform::EventLoop>> {
                          // Moves the loop out of the captured unique_ptr, handing ownership to
                          // the application.
                          return std::unique_ptr<platform::EventLoop>(std::move(loop));
                        },
                        {"zephrune-desktop"});
  if (!app) {
    ADD_FAILURE() << app.message();
    return {};
  }
  return {std::move(*app), raw};
}

// The invoke key is an arbitrary 20-character string, and the test expects invoke_key() to return
// it unchanged. The opener gets a fake shell, so nothing is opened on the host.
AppBuilder product_builder() {
  AppBuilder builder("0123456789abcdefghij");
  builder.plugin(plugins::make_opener_plugin(std::make_shared<testing::FakeShell>()))
      .plugin(updater::make_updater_plugin())
      .plugin(plugins::make_process_plugin());
  return builder;
}

// The registry order is the product plugins as registered, then the core plugins, then the channel
// plugin last: 3 + 8 + 1 = 12.
TEST(Application, RegistryHoldsTheTwelvePluginsInOrder) {
  AppBuilder builder = product_builder();
  Built built = build(builder);
  ASSERT_TRUE(built.app);
  EXPECT_EQ(built.app->plugins().names(),
            (std::vector<std::string>{"opener", "updater", "process", "path", "event", "window", "webview", "app",
                                      "resources", "image", "menu", "__ZEPHRUNE_CHANNEL__"}));
  EXPECT_EQ(built.app->invoke_key(), "0123456789abcdefghij");
  EXPECT_EQ(built.app->captured_arguments(), (std::vector<std::string>{"zephrune-desktop"}));
}

// A second "opener" replaces the first and moves to the end, so "updater" becomes first. The
// replaced instance never runs setup (first stays 0), and each plugin left runs setup exactly
// once.
TEST(Application, ReRegisteringANameMovesItToTheEndAndEachSetUpRunsOnce) {
  int first = 0;
  int second = 0;
  int other = 0;
  AppBuilder builder("k");
  builder.plugin(std::make_unique<CountingPlugin>("opener", &first))
      .plugin(std::make_unique<CountingPlugin>("updater", &other))
      .plugin(std::make_unique<CountingPlugin>("opener", &second));
  Built built = build(builder);
  ASSERT_TRUE(built.app);
  EXPECT_EQ(built.app->plugins().names().front(), "updater");
  EXPECT_EQ(built.app->plugins().names()[1], "opener");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(other, 1);
}

// An "http" feed address fails the build. The message wraps the plugin name and the configuration
// error in PluginInitialization(...).
TEST(Application, AnInsecureFeedAddressFailsTheBuildNamingTheUpdater) {
  AppConfig config = make_app_config();
  config.plugins["updater"]["endpoints"] = nlohmann::ordered_json::array({"http://zephrune.example/feed.json"});
  AppBuilder builder = product_builder();
  ApplicationContext context = build_application_context(assets::kAssetTable);
  context.config = std::move(config);
  auto app = builder.build(std::move(context),
                           [] {
                             return Result<std::unique_ptr<platform::EventLoop>>(
                                 std::unique_ptr<platform::EventLoop>(std::make_unique<FakeEventLoop>()));
                           },
                           {"z"});
  ASSERT_FALSE(app.ok());
  EXPECT_EQ(
      app.message(),
      "PluginInitialization(\"updater\", \"Error deserializing 'plugins.updater' within your Zephrune configuration: "
      "The configured updater endpoint must use a secure protocol like `https`.\")");
}

// The "threadsafe" style re-runs the test binary for each child, so the builder is rebuilt there.
// A reserved name aborts with ReservedName naming it. For "shell", only the common prefix is
// checked.
TEST(ApplicationDeathTest, AReservedPluginNameIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  AppBuilder builder("k");
  EXPECT_EXIT(builder.plugin(std::make_unique<Plugin>("core")), ::testing::KilledBySignal(SIGABRT),
              "valid plugin: ReservedName\\(\"core\"\\)");
  EXPECT_EXIT(builder.plugin(std::make_unique<Plugin>("shell")), ::testing::KilledBySignal(SIGABRT), "valid plugin");
}

// Builds without ZEPHRUNE_THREAD_CHECKS skip this test. The child calls window_labels() from a new
// thread, and the abort message must name the thread, its id, application.cpp with line and
// column, and the function.
TEST(ApplicationDeathTest, AMainThreadOnlyCallFromAWorkerEndsWithTheFatalReport) {
#ifndef ZEPHRUNE_THREAD_CHECKS
  GTEST_SKIP() << "this build has no main-thread checks";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  AppBuilder builder = product_builder();
  Built built = build(builder);
  ASSERT_TRUE(built.app);
  // The call from the main thread is allowed.
  EXPECT_TRUE(built.app->window_labels().empty());
  EXPECT_EXIT(std::thread([&] { (void)built.app->window_labels(); }).join(), ::testing::KilledBySignal(SIGABRT),
              "\nthread '<unnamed>' \\([0-9]+\\) panicked at .*application\\.cpp:[0-9]+:[0-9]+:\n.*"
              "window_labels.* called off the main thread\n");
}

// Gives each run a data directory of its own, named with the process id and exported as
// XDG_DATA_HOME, so the webview profile is created there. It is removed before use to clear
// leftovers and removed again afterwards.
class ApplicationRun : public ::testing::Test {
 protected:
  void SetUp() override {
    m_data = std::filesystem::temp_directory_path() / ("zephrune-data-" + std::to_string(getpid()));
    std::filesystem::remove_all(m_data);
    setenv("XDG_DATA_HOME", m_data.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(m_data); }
  std::filesystem::path m_data;
};

// Sets the flag on construction and clears it on destruction, so a test can see when a resource
// table has dropped its last reference.
class Tracked : public channel::Resource {
 public:
  explicit Tracked(bool* alive) : m_alive(alive) { *m_alive = true; }
  ~Tracked() override { *m_alive = false; }

 private:
  bool* m_alive;
};

TEST_F(ApplicationRun, ReadyOpensTheWindowOnTheAssetOriginWithAPrivateProfile) {
  AppBuilder builder = product_builder();
  Built built = build(builder);
  ASSERT_TRUE(built.app);
  std::promise<util::SchemeResponse> answered;
  // The script runs inside run() once the "main" window exists, and closing that window lets run()
  // return 0.
  built.loop->script = [&](FakeEventLoop& loop) {
    ASSERT_EQ(loop.windows.count("main"), 1u);
    const platform::WebviewOptions& options = loop.windows["main"]->options;
    EXPECT_EQ(options.start_url, "zephrune://localhost/");
    EXPECT_EQ(options.data_directory, (m_data / "com.zephrune.desktop").string());
    ASSERT_EQ(options.schemes.size(), 1u);
    EXPECT_EQ(options.schemes[0].first, "zephrune");
    // The scheme is answered from a worker, through the responder.
    util::SchemeRequest request;
    request.url = "zephrune://localhost/app.js";
    // The responder may be called from another thread, so a promise carries the response out.
    // get() after run() blocks until it arrives.
    options.schemes[0].second(std::move(request), [&](util::SchemeResponse r) { answered.set_value(std::move(r)); });
    loop.close_window("main");
  };
  EXPECT_EQ(built.app->run(), 0);

  const util::SchemeResponse response = answered.get_future().get();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers[0],
            (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "zephrune://localhost"}));
  EXPECT_EQ(response.headers[1], (std::pair<std::string, std::string>{"Content-Type", "text/javascript"}));

  // The profile directory must be readable only by its owner (mode 0700). Exactly one window
  // config must be created, titled "Zephrune".
  struct stat info {};
  ASSERT_EQ(stat((m_data / "com.zephrune.desktop").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(built.loop->created_configs.size(), 1u);
  EXPECT_EQ(built.loop->created_configs[0].title, "Zephrune");
}

TEST_F(ApplicationRun, ClosingTheWindowEndsWithZeroAfterEmptyingTheTables) {
  AppBuilder builder = product_builder();
  Built built = build(builder);
  ASSERT_TRUE(built.app);
  bool app_handle = false;
  bool webview_handle = false;
  // One resource is added to the application table and one to the table of webview "main". Both
  // are destroyed by the time run() returns after the window closes.
  built.loop->script = [&](FakeEventLoop& loop) {
    built.app->resources().add(std::make_shared<Tracked>(&app_handle));
    built.app->webview_resources("main")->add(std::make_shared<Tracked>(&webview_handle));
    loop.close_window("main");
  };
  EXPECT_EQ(built.app->run(), 0);
  EXPECT_FALSE(app_handle);
  EXPECT_FALSE(webview_handle);
  EXPECT_FALSE(built.app->restart_requested());
}

TEST_F(ApplicationRun, ExitCleanupEmptiesTablesAndHidesWindows) {
  AppBuilder builder = product_builder();
  Built built = build(builder);
  ASSERT_TRUE(built.app);
  bool handle = false;
  // exit_cleanup() destroys the tables at once, so the flag is false right away. Hiding the window
  // goes through the loop and only shows after drain(). request_exit(3) makes run() return 3.
  built.loop->script = [&](FakeEventLoop& loop) {
    built.app->window_resources("main")->add(std::make_shared<Tracked>(&handle));
    built.app->exit_cleanup();
    EXPECT_FALSE(handle);
    loop.drain();
    EXPECT_TRUE(loop.windows["main"]->hidden);
    built.app->request_exit(3);
  };
  EXPECT_EQ(built.app->run(), 3);
}

TEST_F(ApplicationRun, WithoutAWebviewRuntimeTheDialogIsShownThenStartUpFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The whole build and run happen inside the child. With runtime=false the fake loop reports no
  // webview runtime, and start-up aborts with that error after the dialog.
  EXPECT_EXIT(
      {
        AppBuilder builder = product_builder();
        Built built = build(builder, /*runtime=*/false);
        built.app->run();
      },
      ::testing::KilledBySignal(SIGABRT),
      "panicked at .*\nFailed to setup app: runtime error: Could not find the webview runtime, make sure it is "
      "installed\n");
}

}  // namespace
}  // namespace zephrune::app
