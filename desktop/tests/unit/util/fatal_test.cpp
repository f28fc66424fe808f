// Fatal reports: their exact form, the thread they name, and the stack-overflow report.
#include "util/fatal.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "app/runtime.h"
#include "app/startup.h"

namespace zephrune::util {
namespace {

TEST(FatalReport, HasTheFixedForm) {
  // Captured here so the expected text can contain the same file, line and column.
  const auto here = std::source_location::current();
  // The report begins with a line feed. The header names the thread and its id and ends with the
  // location and a colon. The message follows on its own line, and the note is appended as given.
  const std::string report = format_fatal_report("main", 4242, "boom: detail", here, "note: n\n");
  EXPECT_EQ(report, "\nthread 'main' (4242) panicked at " + std::string(here.file_name()) + ":" +
                        std::to_string(here.line()) + ":" + std::to_string(here.column()) +
                        ":\nboom: detail\nnote: n\n");
}

class FatalDeathTest : public ::testing::Test {
 protected:
  // The threadsafe style re-runs the test binary for each death test instead of forking the
  // current process. That matters because these tests start threads.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FatalDeathTest, OnTheMainThreadNamesMainAndAborts) {
  // The regex accepts any thread id and any line and column, but the message and the backtrace
  // hint must match, and the process must end by SIGABRT.
  EXPECT_EXIT(report_fatal_error("unable to create thread with 8MiB stack: x"), ::testing::KilledBySignal(SIGABRT),
              "\nthread 'main' \\([0-9]+\\) panicked at .*fatal_test.cpp:[0-9]+:[0-9]+:\nunable to create thread with "
              "8MiB stack: x\nnote: run with `ZEPHRUNE_BACKTRACE=1`");
}

TEST_F(FatalDeathTest, OnTheContextThreadNamesThatThread) {
  // A fatal error raised on a named thread reports that thread's name, not `main`.
  EXPECT_EXIT(app::run_on_thread_and_wait("generated-context", app::kContextThreadStack,
                                          [] { report_fatal_error("context failed"); }),
              ::testing::KilledBySignal(SIGABRT),
              "thread 'generated-context' \\([0-9]+\\) panicked at .*\ncontext failed\n");
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
// Recurses until the stack runs out; the frame keeps the compiler from turning it into a loop.
[[gnu::noinline]] int recurse(int depth) {
  // The 1 KiB volatile frame makes each call use real stack space, so recursion exhausts a small
  // stack quickly.
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return recurse(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

TEST_F(FatalDeathTest, AStackOverflowIsReportedWithTheThreadsName) {
  // On a 256 KiB stack, the overflow is reported under the thread's name, and the process dies by
  // SIGSEGV rather than SIGABRT.
  EXPECT_EXIT(app::run_on_thread_and_wait("generated-context", 256 * 1024, [] { recurse(0); }),
              ::testing::KilledBySignal(SIGSEGV),
              "\nthread 'generated-context' \\([0-9]+\\) has overflowed its stack\n");
}

TEST_F(FatalDeathTest, AStackOverflowOnAWorkerIsReportedToo) {
  // A task thread has no name and is reported as `<unnamed>`. `pause` keeps the main thread idle
  // until the signal ends the process.
  EXPECT_EXIT(
      {
        app::spawn_task([] { recurse(0); });
        for (;;) ::pause();
      },
      ::testing::KilledBySignal(SIGSEGV), "\nthread '<unnamed>' \\([0-9]+\\) has overflowed its stack\n");
}

}  // namespace
}  // namespace zephrune::util

namespace zephrune::util {
namespace {

TEST_F(FatalDeathTest, AnExhaustedHeapSaysHowMuchWasAskedFor) {
  // 1 << 60 is 1152921504606846976 bytes. The volatile size and pointer stop the compiler from
  // folding away the allocation, so `operator new` must fail and abort with that count.
  EXPECT_EXIT(
      {
        volatile std::size_t huge = std::size_t{1} << 60;
        void* volatile block = ::operator new(huge);
        ::operator delete(block);
      },
      ::testing::KilledBySignal(SIGABRT), "memory allocation of 1152921504606846976 bytes failed\n");
}

}  // namespace
}  // namespace zephrune::util
