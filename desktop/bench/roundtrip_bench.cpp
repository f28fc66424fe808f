// Command round trips (page -> host -> page) in the real webview, on each transport: app|version
// and a query of the window, window|inner_size.
// Needs a display; run by hand: ./build/desktop/tests/roundtrip-bench
#include <cstdio>

#include "e2e/harness.h"
#include "e2e/page_probe.h"
#include "e2e/peer.h"

using namespace zephrune::e2e;

int main() {
  TempDir home;
  // The recorder's address goes to the fixture in the scenario string; the page's results come
  // back as lines that it records.
  NodePeer recorder(std::string(kSourceDir) + "/desktop/tests/e2e/recorder.mjs", {}, home);
  zephrune::e2e::Display display;
  // The app's data directory sits under the temporary home, so every run starts with empty data.
  Process app({kFixtureBinary}, {"XDG_DATA_HOME=" + (home.path() / "data").string()}, home.path());
  std::string failure;
  // Returns no window when the scenario cannot start, with the reason left in failure.
  const auto window = start_fixture_scenario(display, app, "bench " + recorder.address(), failure);
  if (!window) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  std::optional<nlohmann::json> result;
  // Polls the recorded lines for up to 300 s until one was posted to /bench. Its body is itself a
  // JSON string, parsed into result, and a later matching line replaces an earlier one.
  eventually(
      [&] {
        for (const auto& line : recorder.lines()) {
          if (line["path"] == "/bench") result = nlohmann::json::parse(line["body"].get<std::string>());
        }
        return result.has_value();
      },
      300s);
  // The window is closed and the app awaited before result is checked, so the app is ended even
  // when no result came.
  display.close(*window);
  app.wait(20s);
  if (!result) {
    std::fprintf(stderr, "no result\n");
    return 1;
  }
  // Each key names an object of the result that must carry count and the five millisecond figures
  // printed below.
  const std::pair<const char*, const char*> rows[] = {{"scheme", "app|version, scheme"},
                                                      {"schemeInnerSize", "window|inner_size, scheme"},
                                                      {"messages", "app|version, messages"},
                                                      {"messagesInnerSize", "window|inner_size, messages"}};
  for (const auto& [key, name] : rows) {
    const auto& r = (*result)[key];
    std::printf(
        "%-28s calls=%d per call, batches of 10: median=%.2f ms mean=%.3f ms p90=%.2f ms p99=%.2f ms max=%.2f ms\n",
        name, r["count"].get<int>(), r["median_ms"].get<double>(), r["mean_ms"].get<double>(),
        r["p90_ms"].get<double>(), r["p99_ms"].get<double>(), r["max_ms"].get<double>());
  }
  return 0;
}
