// Start-up steps: the invoke key, the context creation thread, arguments and relaunching.
#include "app/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "util/fatal.h"
#include "util/z85.h"

namespace zephrune::app {
namespace {

TEST(InvokeKey, IsTwentyZ85CharactersOfSixteenFreshBytes) {
  // Two calls must each give 20 characters from the Z85 alphabet that decode to 16 bytes (Z85
  // writes every 4 bytes as 5 characters, so 16 / 4 * 5 = 20), and the two keys must differ.
  const std::string first = make_invoke_key();
  const std::string second = make_invoke_key();
  for (const std::string& key : {first, second}) {
    ASSERT_EQ(key.size(), 20u);
    for (char c : key) EXPECT_NE(util::kZ85Alphabet.find(c), std::string_view::npos) << key;
    const auto bytes = util::z85_decode(key);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 16u);
  }
  EXPECT_NE(first, second);
}

TEST(ContextThread, HasAnEightMebibyteStackAndItsOwnName) {
  std::size_t stack_size = 0;
  std::string name;
  bool on_other_thread = false;
  const auto caller = std::this_thread::get_id();
  // run_on_thread_and_wait runs the lambda on a new thread with the given name and stack size and
  // returns only after it ends, so the captured locals are filled before the checks below.
  run_on_thread_and_wait("generated-context", kContextThreadStack, [&] {
    pthread_attr_t attr;
    // pthread_getattr_np, a GNU extension, reports the attributes of the running thread, including
    // its actual stack size.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack_size);
    pthread_attr_destroy(&attr);
    name = util::current_thread_name();
    on_other_thread = std::this_thread::get_id() != caller;
  });
  // 8388608 is 8 * 1024 * 1024, one 8 MiB stack.
  EXPECT_EQ(kContextThreadStack, 8388608u);
  EXPECT_EQ(stack_size, 8388608u);
  EXPECT_EQ(name, "generated-context");
  EXPECT_TRUE(on_other_thread);
}

TEST(CapturedArguments, KeepArgvOrFallBackToTheExecutable) {
  char program[] = "zephrune-desktop";
  char spaced[] = "a b";
  char empty[] = "";
  char* argv[] = {program, spaced, empty, nullptr};
  // argc counts the three real arguments, and the empty argument and the one with a space are kept
  // as given; with argc 0 and no argv, the executable path becomes the only element.
  EXPECT_EQ(capture_arguments(3, argv, "/opt/z"), (std::vector<std::string>{"zephrune-desktop", "a b", ""}));
  EXPECT_EQ(capture_arguments(0, nullptr, "/opt/z"), (std::vector<std::string>{"/opt/z"}));
}

TEST(Relaunch, StartsTheExecutableWithExactlyTheArgumentsAfterTheProgramName) {
  // The process id in the directory name keeps parallel test runs apart.
  const auto dir = std::filesystem::temp_directory_path() / ("zephrune-spawn-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto script = dir / "record.sh";
  const auto out = dir / "args.txt";
  // Writes each argument on its own line, framed, so spaces and empty arguments show.
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > " << out << ".tmp\nmv "
                        << out << ".tmp " << out << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);

  ASSERT_TRUE(spawn_detached(script, {"program name", "with space", "quote\"d", "", "--flag"}));
  // Polls for up to 200 * 10 ms = 2 seconds; the script writes to a .tmp file and renames it, so
  // out only appears once it is complete.
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  // The first element is treated as the program name and not passed on; the others arrive byte for
  // byte, including the quote and the empty argument.
  EXPECT_EQ(text.str(), "[with space]\n[quote\"d]\n[]\n[--flag]\n");
  // Reaps exited children without blocking so the spawned shell does not stay behind as a zombie.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  std::filesystem::remove_all(dir);
  // An executable that does not exist makes spawn_detached report failure.
  EXPECT_FALSE(spawn_detached("/nonexistent/zephrune", {"x"}));
}

}  // namespace
}  // namespace zephrune::app
