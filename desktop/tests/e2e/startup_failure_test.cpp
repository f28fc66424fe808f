// Start-up failures seen from outside: the fatal report and an abnormal end, before any window.
#include <gtest/gtest.h>

#include <csignal>

#include "e2e/harness.h"

namespace zephrune::e2e {
namespace {

TEST(StartupFailure, NoContextThreadEndsWithItsFatalReport) {
  TempDir home;
  Display display;
  Process app({kBinary}, {preload(ZEPHRUNE_NO_THREADS_LIBRARY, home)}, home.path());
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
