// The device-change watcher against udev events from a simulated USB tree,
// delivered on this thread's message loop.
#include "ukey/device_change_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/message_loop.h"
#include "tests/support/usb_test_bed.h"

namespace Zerapet::Testing {
namespace {

using Platform::MessageLoop;
using Platform::UsbDeviceEvent;

// Pumps this thread's loop until `done` holds or a generous limit passes
// (the limit only keeps a broken build from hanging).
template <typename Predicate>
void PumpUntil(Predicate done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < limit) {
    MessageLoop::Current().PumpUntil(std::chrono::steady_clock::now() +
                                     std::chrono::milliseconds(20));
  }
}

// Lets the loop take whatever else might arrive.
void Settle() {
  MessageLoop::Current().PumpUntil(std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(200));
}

class WatcherTest : public ::testing::Test {
 protected:
  UsbTestBed bed_;
  std::string root_ = bed_.AddController(1);
};

std::string Name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Every event, of any kind, reaches every callback once, in the order the
// callbacks were registered; a removal carries the identifiers too.
TEST_F(WatcherTest, EveryEventReachesEveryCallbackOnceInOrder) {
  UKey::DeviceChangeWatcher watcher;
  ASSERT_TRUE(watcher.receiving());
  std::vector<std::string> calls;
  std::vector<UsbDeviceEvent> events;
  watcher.Add([&](const UsbDeviceEvent& event) {
    calls.push_back("first " + event.action);
    events.push_back(event);
  });
  watcher.Add([&](const UsbDeviceEvent& event) { calls.push_back("second " + event.action); });

  const auto key = bed_.AddDevice(root_, 2, 0x096e, 0x0a12);
  bed_.Event(key, "change");
  bed_.Remove(key);
  PumpUntil([&] { return calls.size() >= 6; });
  Settle();

  EXPECT_EQ(calls, (std::vector<std::string>{"first add", "second add", "first change",
                                             "second change", "first remove", "second remove"}));
  ASSERT_EQ(events.size(), 3U);
  for (const auto& event : events) {
    EXPECT_EQ(Name(event.sys_path), "1-2");
    EXPECT_EQ(event.dev_type, "usb_device");
    EXPECT_TRUE(event.has_ids);
    EXPECT_EQ(event.vendor, 0x096e);
    EXPECT_EQ(event.product, 0x0a12);
  }
}

// A callback added from inside a callback sees the events after that one.
TEST_F(WatcherTest, ACallbackAddedDuringDeliveryTakesTheLaterEvents) {
  UKey::DeviceChangeWatcher watcher;
  std::vector<std::string> calls;
  bool added = false;
  watcher.Add([&](const UsbDeviceEvent& event) {
    calls.push_back("first " + event.action);
    if (added) return;
    added = true;
    watcher.Add([&](const UsbDeviceEvent& later) { calls.push_back("late " + later.action); });
  });
  const auto key = bed_.AddDevice(root_, 1, 0x096e, 0x0a12);
  PumpUntil([&] { return !calls.empty(); });
  bed_.Remove(key);
  PumpUntil([&] { return calls.size() >= 3; });
  Settle();
  EXPECT_EQ(calls, (std::vector<std::string>{"first add", "first remove", "late remove"}));
}

// A flood of plugs and pulls: each event once, none lost, in order. The
// test bed hands events over a local datagram socket that holds only about
// ten at a time (its sender gives up beyond that), so the flood comes in
// bursts of eight that wait in the socket together.
TEST_F(WatcherTest, AFloodOfEventsIsDeliveredWholeAndOnce) {
  UKey::DeviceChangeWatcher watcher;
  std::vector<std::string> seen;
  watcher.Add([&](const UsbDeviceEvent& event) {
    seen.push_back(event.action + " " + Name(event.sys_path));
  });
  constexpr int kBursts = 25;
  constexpr int kPlugsPerBurst = 4;
  std::vector<std::string> expected;
  for (int burst = 0; burst < kBursts; ++burst) {
    for (int plug = 0; plug < kPlugsPerBurst; ++plug) {
      const int port = plug + 1;
      const auto key =
          bed_.AddDevice(root_, port, 0x096e, static_cast<std::uint16_t>(burst * 8 + plug));
      bed_.Remove(key);
      expected.push_back("add 1-" + std::to_string(port));
      expected.push_back("remove 1-" + std::to_string(port));
    }
    PumpUntil([&] { return seen.size() >= expected.size(); });
  }
  Settle();
  EXPECT_EQ(seen, expected);
}

// An event whose PRODUCT is missing or garbage is still delivered, without
// identifiers.
TEST_F(WatcherTest, EventsWithGarbageIdentifiersAreDeliveredWithoutThem) {
  UKey::DeviceChangeWatcher watcher;
  std::vector<UsbDeviceEvent> events;
  watcher.Add([&](const UsbDeviceEvent& event) { events.push_back(event); });
  const auto key = bed_.AddDevice(root_, 1, 0x096e, 0x0a12);
  const std::vector<std::string> garbage = {"zz/12/1", "12345/1/1", "", "96e", "/a12/1", "96e/"};
  for (const auto& product : garbage) {
    bed_.SetProperty(key, "PRODUCT", product);
    bed_.Event(key, "change");
  }
  PumpUntil([&] { return events.size() >= garbage.size() + 1; });
  Settle();
  ASSERT_EQ(events.size(), garbage.size() + 1);
  EXPECT_TRUE(events[0].has_ids);
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_FALSE(events[i].has_ids) << garbage[i - 1];
    EXPECT_EQ(events[i].action, "change");
  }
}

// The process's watcher: made on first use, it keeps every callback.
TEST_F(WatcherTest, TheProcessWatcherKeepsItsCallbacks) {
  int first = 0;
  int second = 0;
  EXPECT_TRUE(UKey::AddDeviceChangeCallback([&](const UsbDeviceEvent&) { ++first; }));
  EXPECT_TRUE(UKey::AddDeviceChangeCallback([&](const UsbDeviceEvent&) { ++second; }));
  bed_.AddDevice(root_, 3, 0x096e, 0x0a12);
  PumpUntil([&] { return second >= 1; });
  Settle();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace Zerapet::Testing
