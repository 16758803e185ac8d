// Thousands of mixed asyncallc, asyncalld and native page calls from several
// threads at once: every callback runs exactly once, on the UI thread, and
// queued commands run one at a time in each caller's order, each callback
// finished before the next queued command starts. Meant for ThreadSanitizer.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/async_call_queue.h"
#include "ui/headless_host.h"
#include "ui/page_calls.h"
#include "ui/recording_callback.h"

namespace Zerapet::UI {
namespace {

constexpr int kThreads = 4;
constexpr int kRoundsPerThread = 300;
constexpr std::int32_t kThreadStride = 1'000'000;

// What the queued commands and their callbacks did, in the order they did
// it: +id at a queued command's start, -id when its callback runs.
class QueueTrace {
 public:
  void Add(std::int32_t event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  std::vector<std::int32_t> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::int32_t> events_;
};

TEST(BridgeStressTest, MixedCallsFromSeveralThreads) {
  QueueTrace queue_trace;
  std::atomic<int> queued_running{0};
  std::atomic<bool> overlap_seen{false};
  HeadlessHost host([&](IBSDialog* dialog, const Variant& command, const Variant& a1,
                        const Variant&, const Variant&, const Variant&) -> Variant {
    if (command.bstr() == u"queued") {
      if (queued_running.fetch_add(1) != 0) overlap_seen = true;
      queue_trace.Add(a1.i4());
      queued_running.fetch_sub(1);
    } else {
      // Own-thread commands reach the page from their own thread.
      SetProgress(*dialog, a1.i4() % 100, a1.i4(), false);
    }
    return a1;
  });

  std::vector<std::shared_ptr<RecordingCallback>> queued_callbacks(kThreads * kRoundsPerThread);
  std::vector<std::shared_ptr<RecordingCallback>> own_callbacks(kThreads * kRoundsPerThread);
  std::atomic<int> page_call_failures{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < kRoundsPerThread; ++i) {
        const std::int32_t id = (t + 1) * kThreadStride + i;
        const auto slot = static_cast<std::size_t>(t * kRoundsPerThread + i);
        queued_callbacks[slot] = RecordingCallback::Make(
            [&queue_trace](const Variant& result) { queue_trace.Add(-result.i4()); });
        own_callbacks[slot] = RecordingCallback::Make();
        host.Asyncallc(queued_callbacks[slot]->AsVariant(), Variant::BStr(u"queued"),
                       Variant::I4(id));
        host.Asyncalld(own_callbacks[slot]->AsVariant(), Variant::BStr(u"own"), Variant::I4(id));
        if (Failed(OnKeyPlugged(host, u"wdc_key"))) ++page_call_failures;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  host.WaitForTasks();
  AsyncCallQueue::Instance().WaitIdle();

  EXPECT_EQ(page_call_failures.load(), 0);
  EXPECT_FALSE(overlap_seen.load());
  for (std::size_t slot = 0; slot < queued_callbacks.size(); ++slot) {
    for (const auto* callbacks : {&queued_callbacks, &own_callbacks}) {
      const auto calls = (*callbacks)[slot]->calls();
      ASSERT_EQ(calls.size(), 1u) << slot;
      EXPECT_EQ(calls[0].thread, host.ui_thread_id());
      EXPECT_TRUE(calls[0].this_was_self);
    }
  }

  // Queue: start k, callback k, start k', callback k', ... and each
  // caller's commands in the order it made them.
  const auto events = queue_trace.events();
  ASSERT_EQ(events.size(), 2u * kThreads * kRoundsPerThread);
  std::map<std::int32_t, std::int32_t> last_of_thread;
  for (std::size_t i = 0; i < events.size(); i += 2) {
    ASSERT_GT(events[i], 0) << i;
    ASSERT_EQ(events[i + 1], -events[i]) << i;
    const std::int32_t thread = events[i] / kThreadStride;
    const auto last = last_of_thread.find(thread);
    if (last != last_of_thread.end()) {
      EXPECT_EQ(events[i], last->second + 1);
    }
    last_of_thread[thread] = events[i];
  }

  // Every page call arrived: one key notice per round, one progress call
  // per own-thread command, one callback per task.
  std::map<std::u16string, int> counts;
  for (const auto& call : host.Calls()) ++counts[call.name];
  EXPECT_EQ(counts[u"onKeyPlugged"], kThreads * kRoundsPerThread);
  EXPECT_EQ(counts[u"setProgress"], kThreads * kRoundsPerThread);
  EXPECT_EQ(counts[u"call"], 2 * kThreads * kRoundsPerThread);
}

}  // namespace
}  // namespace Zerapet::UI
