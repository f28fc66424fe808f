// What a command handler may use of the running application: the resource tables, the windows
// and their webviews, and the package's name and version. The application
// implements it; the channel layer knows nothing above it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channel/channel_data_queue.h"
#include "channel/command.h"
#include "channel/resource_table.h"
#include "platform/platform.h"
#include "util/semver.h"

namespace zephrune::channel {

class CommandHost {
 public:
  virtual ~CommandHost() = default;

  /// The application's own resource table. Any thread.
  virtual ResourceTable& resources() = 0;
  /// The tables of a window and of a webview by label; nullptr when it is gone. Main thread.
  virtual ResourceTable* window_resources(const std::string& label) = 0;
  virtual ResourceTable* webview_resources(const std::string& label) = 0;
  /// Channel bodies held for the page to fetch. Any thread.
  virtual ChannelDataQueue& channel_data() = 0;

  /// The window `label`; nullptr when there is none. Main thread.
  virtual std::shared_ptr<platform::Window> window(const std::string& label) = 0;
  /// The window that holds the webview `label`; nullptr when it is gone. Main thread.
  virtual std::shared_ptr<platform::Window> window_of_webview(const std::string& label) = 0;
  /// The labels of the open windows, and of the webviews with their windows' labels. Main thread.
  virtual std::vector<std::string> window_labels() const = 0;
  virtual std::vector<std::pair<std::string, std::string>> webview_labels() const = 0;
  /// Runs `script` in the webview `label` on the main thread; dropped when the webview has
  /// gone. Any thread.
  virtual void run_in_webview(const std::string& label, std::string script) = 0;
  /// Runs `task` on the main thread. Any thread.
  virtual void post_to_main(std::function<void()> task) = 0;

  /// The package's name ("Zephrune") and version, and the application identifier. Any thread.
  virtual const std::string& package_name() const = 0;
  virtual const util::Version& package_version() const = 0;
  virtual const std::string& identifier() const = 0;
};

}  // namespace zephrune::channel
