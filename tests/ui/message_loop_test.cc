#include "platform/message_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace Zerapet::Platform {
namespace {

using Clock = std::chrono::steady_clock;

// A thread with its own loop; `body` runs on it and answers the exit code.
class LoopThread {
 public:
  explicit LoopThread(std::function<int(MessageLoop&)> body) {
    std::promise<MessageLoop*> ready;
    auto loop = ready.get_future();
    thread_ = std::thread([&ready, body = std::move(body), this] {
      MessageLoop& own = MessageLoop::Current();
      ready.set_value(&own);
      exit_code_ = body(own);
    });
    loop_ = loop.get();
  }
  ~LoopThread() {
    if (thread_.joinable()) thread_.join();
  }
  MessageLoop& loop() { return *loop_; }
  std::thread::id id() const { return thread_.get_id(); }
  int Join() {
    thread_.join();
    return exit_code_;
  }

 private:
  std::thread thread_;
  MessageLoop* loop_ = nullptr;
  int exit_code_ = -1;
};

TEST(MessageLoopTest, PostedTasksRunInOrderOnTheLoopThreadUntilQuit) {
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  LoopThread loop_thread([](MessageLoop& loop) { return loop.Run(); });
  for (int i = 0; i < 200; ++i) {
    loop_thread.loop().Post([&order, &threads, i] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    });
  }
  loop_thread.loop().Post([&loop_thread] { loop_thread.loop().PostQuit(42); });
  EXPECT_EQ(loop_thread.Join(), 42);
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  for (const auto& id : threads) EXPECT_EQ(id, threads.front());
  EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(MessageLoopTest, SendFromTheLoopThreadRunsAtOnce) {
  std::vector<std::string> events;
  LoopThread loop_thread([&events](MessageLoop& loop) {
    EXPECT_TRUE(loop.BelongsToCurrentThread());
    loop.Send([&events] { events.push_back("sent"); });
    events.push_back("after send");
    return 0;
  });
  loop_thread.Join();
  EXPECT_EQ(events, (std::vector<std::string>{"sent", "after send"}));
}

// A sender waits while the loop's thread pumps: directly in PumpUntil, or
// in a PumpUntil nested in a posted task of Run. A quit request then ends
// the pumping and stays pending for Run.
struct PumpCase {
  const char* name;
  bool nested_in_run;
};

class SendDuringPumpTest : public ::testing::TestWithParam<PumpCase> {};

TEST_P(SendDuringPumpTest, SentTaskRunsAndQuitStaysPendingForRun) {
  const bool nested = GetParam().nested_in_run;
  std::atomic<bool> pumping{false};
  std::vector<std::string> events;  // touched on the loop thread only
  LoopThread loop_thread([&](MessageLoop& loop) {
    auto pump = [&] {
      pumping = true;
      const bool reached_deadline = loop.PumpUntil(Clock::now() + std::chrono::hours(1));
      events.push_back(reached_deadline ? "deadline" : "quit seen");
    };
    if (!nested) {
      pump();
      return loop.Run();
    }
    loop.Post(pump);
    return loop.Run();
  });
  while (!pumping) std::this_thread::yield();

  std::thread::id ran_on;
  loop_thread.loop().Send([&] {
    ran_on = std::this_thread::get_id();
    events.push_back("sent");
  });
  EXPECT_EQ(ran_on, loop_thread.id());
  loop_thread.loop().PostQuit(7);
  EXPECT_EQ(loop_thread.Join(), 7);
  EXPECT_EQ(events, (std::vector<std::string>{"sent", "quit seen"}));
}

INSTANTIATE_TEST_SUITE_P(Pumping, SendDuringPumpTest,
                         ::testing::Values(PumpCase{"Direct", false},
                                           PumpCase{"NestedInRun", true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(MessageLoopTest, PumpUntilAPassedDeadlineTakesReadyTasksAndAnswersTrue) {
  LoopThread loop_thread([](MessageLoop& loop) {
    bool ran = false;
    loop.Post([&ran] { ran = true; });
    const bool reached = loop.PumpUntil(Clock::now() - std::chrono::seconds(1));
    EXPECT_TRUE(reached);
    EXPECT_TRUE(ran);
    return 0;
  });
  loop_thread.Join();
}

TEST(MessageLoopTest, QuitPendingBeforePumpUntilEndsItAtOnce) {
  LoopThread loop_thread([](MessageLoop& loop) {
    loop.PostQuit(3);
    EXPECT_FALSE(loop.PumpUntil(Clock::now() + std::chrono::hours(1)));
    EXPECT_FALSE(loop.PumpUntil(Clock::now() + std::chrono::hours(1)));
    return loop.Run();
  });
  EXPECT_EQ(loop_thread.Join(), 3);
}

TEST(MessageLoopTest, SendsFromManyThreadsEachRunOnceOnTheLoopThread) {
  LoopThread loop_thread([](MessageLoop& loop) { return loop.Run(); });
  EXPECT_FALSE(loop_thread.loop().BelongsToCurrentThread());
  int counter = 0;  // loop thread only
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&] {
      for (int i = 0; i < 250; ++i) loop_thread.loop().Send([&counter] { ++counter; });
    });
  }
  for (auto& sender : senders) sender.join();
  int seen = 0;
  loop_thread.loop().Send([&] { seen = counter; });
  EXPECT_EQ(seen, 1000);
  loop_thread.loop().PostQuit(0);
  loop_thread.Join();
}

TEST(MessageLoopTest, MainThreadLoopRunsOnTheDefaultContext) {
  MessageLoop& loop = MessageLoop::Current();
  EXPECT_TRUE(loop.BelongsToCurrentThread());
  EXPECT_EQ(&loop, &MessageLoop::Current());
  std::vector<int> order;
  std::thread poster([&loop, &order] {
    loop.Post([&order] { order.push_back(1); });
    loop.Send([&order] { order.push_back(2); });
    loop.Post([&loop] { loop.PostQuit(9); });
  });
  EXPECT_EQ(loop.Run(), 9);
  poster.join();
  // Both ran; the sent one may have overtaken the posted one.
  EXPECT_EQ(order.size(), 2u);
}

}  // namespace
}  // namespace Zerapet::Platform
