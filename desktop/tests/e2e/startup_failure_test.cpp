// Start-up failures seen from outside: the fatal report and an abnormal end, before any window.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "e2e/harness.h"

namespace zephrune::e2e {
namespace {

TEST(StartupFailure, NoContextThreadEndsWithItsFatalReport) {
  TempDir home;
  Display display;
  // LD_PRELOAD splits its list at spaces, so the library is preloaded from a copy in the test's
  // own folder, whatever the build folder is called.
  const std::filesystem::path library = home.path() / "no_threads.so";
  std::filesystem::copy_file(ZEPHRUNE_NO_THREADS_LIBRARY, library);
  Process app({kBinary}, {"LD_PRELOAD=" + library.string()}, home.path());
  const auto status = app.wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGABRT);
  const std::string err = app.stderr_text();
  EXPECT_TRUE(err.starts_with("\nthread 'main' (")) << err;
  EXPECT_NE(err.find(") panicked at "), std::string::npos) << err;
  EXPECT_NE(err.find(":\nunable to create thread with 8MiB stack: Os { code: 11, message: \"Resource temporarily "
                     "unavailable\" }\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(display.count_windows(app.pid()), 0);
}

}  // namespace
}  // namespace zephrune::e2e
