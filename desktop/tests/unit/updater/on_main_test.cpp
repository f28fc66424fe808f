// A worker's wait for the main thread, when the loop runs the task and when it has stopped.
#include "updater/on_main.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "fake_event_loop.h"

namespace zephrune::updater {
namespace {

using namespace std::chrono_literals;

// Calls on_main from a worker, running the loop meanwhile; the answer, or nullopt when the worker
// is still waiting after a generous bound (the thread is then left behind, holding what it uses).
std::optional<std::optional<int>> from_worker(const std::shared_ptr<testing::FakeEventLoop>& loop,
                                              const std::shared_ptr<std::atomic<bool>>& ran) {
  std::promise<std::optional<int>> answer;
  std::future<std::optional<int>> answered = answer.get_future();
  std::thread([loop, ran, answer = std::move(answer)]() mutable {
    answer.set_value(on_main(*loop, [ran] {
      *ran = true;
      return std::optional<int>(7);
    }));
  }).detach();
  const bool done = loop->drain_until([&] { return answered.wait_for(0s) == std::future_status::ready; }, 60s);
  if (!done) return std::nullopt;
  return answered.get();
}

TEST(OnMain, AWorkerGetsTheTasksResultOrAnEmptyAnswerWhenTheLoopHasStopped) {
  auto running = std::make_shared<testing::FakeEventLoop>();
  auto ran = std::make_shared<std::atomic<bool>>(false);
  EXPECT_EQ(from_worker(running, ran), std::optional<std::optional<int>>(7));
  EXPECT_TRUE(*ran);

  // The loop stopped before it ran the task: the worker is freed with nothing, the task never ran.
  auto stopped = std::make_shared<testing::FakeEventLoop>();
  stopped->drops_posted_tasks = true;
  *ran = false;
  const auto answer = from_worker(stopped, ran);
  ASSERT_TRUE(answer.has_value()) << "the worker still waits for a task that will never run";
  EXPECT_EQ(*answer, std::nullopt);
  EXPECT_FALSE(*ran);
}

}  // namespace
}  // namespace zephrune::updater
