// The key-presence re-check on simulated USB trees: what the page is told
// when keys come and go, and the device-change callback that absorbs the
// burst of events a real plug brings.
#include "ukey/key_presence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/utf.h"
#include "platform/message_loop.h"
#include "platform/trace.h"
#include "tests/support/usb_test_bed.h"
#include "ukey/device_change_watcher.h"

namespace Zerapet::Testing {
namespace {

using Platform::MessageLoop;
using UKey::RecheckOutcome;

// The page functions, as one line each.
class RecordingPage final : public UKey::IKeyPresencePage {
 public:
  void OnKeyPlugged(std::u16string_view key_type) override {
    calls.push_back("onKeyPlugged(" + Utf16ToUtf8(key_type) + ")");
  }
  void OnKeyUnplugged() override { calls.push_back("onKeyUnplugged()"); }
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

class KeyPresenceTest : public ::testing::Test {
 protected:
  KeyPresenceTest() {
    adapters_.AddKeyIds("wdc_key", "096e0201|096e0304");
    adapters_.AddKeyIds("wdc_Yjkey", "2d4b0a01,2d4b0a02");
  }
  RecheckOutcome Recheck() { return UKey::RecheckKeyPresence(adapters_, &page_); }
  std::string PlugFirst(int port = 1) { return bed_.AddDevice(hub_, port, 0x096e, 0x0304); }
  std::string PlugSecond(int port = 2) { return bed_.AddDevice(hub_, port, 0x2d4b, 0x0a02); }

  UsbTestBed bed_;
  std::string root_ = bed_.AddController(1);
  std::string hub_ = bed_.AddHub(root_, 4);
  UKey::KeyAdapters adapters_;
  RecordingPage page_;
};

TEST_F(KeyPresenceTest, APlugIsReportedOnceAndItsPullOutOnce) {
  bed_.AddDevice(hub_, 3, 0x046d, 0xc52b);  // a mouse changes nothing
  EXPECT_EQ(Recheck(), RecheckOutcome::kWholeMap);
  const auto key = PlugFirst();
  Platform::TraceCapture trace;
  EXPECT_EQ(Recheck(), RecheckOutcome::kEndedAtPlug);
  EXPECT_EQ(Recheck(), RecheckOutcome::kWholeMap);
  EXPECT_EQ(page_.calls, Calls{"onKeyPlugged(wdc_key)"});
  EXPECT_NE(trace.text().find("检测到文鼎创Key插入...\r\n"), std::string::npos) << trace.text();
  bed_.Remove(key);
  EXPECT_EQ(Recheck(), RecheckOutcome::kWholeMap);
  EXPECT_EQ(Recheck(), RecheckOutcome::kWholeMap);
  EXPECT_EQ(page_.calls, (Calls{"onKeyPlugged(wdc_key)", "onKeyUnplugged()"}));
  EXPECT_NE(trace.text().find("检测到文鼎创Key弹出...\r\n"), std::string::npos) << trace.text();
}

// The second-generation key comes first and a re-check reports one plug:
// the other key waits for the next re-check.
TEST_F(KeyPresenceTest, WithBothKeysOneRecheckReportsTheSecondGenerationOnly) {
  PlugFirst();
  PlugSecond();
  EXPECT_EQ(Recheck(), RecheckOutcome::kEndedAtPlug);
  EXPECT_EQ(page_.calls, Calls{"onKeyPlugged(wdc_Yjkey)"});
  EXPECT_EQ(Recheck(), RecheckOutcome::kEndedAtPlug);
  EXPECT_EQ(Recheck(), RecheckOutcome::kWholeMap);
  EXPECT_EQ(page_.calls, (Calls{"onKeyPlugged(wdc_Yjkey)", "onKeyPlugged(wdc_key)"}));
}

// Pull-outs do not end the re-check: a key gone and a key come are both
// told, in map order.
TEST_F(KeyPresenceTest, APullOutAndAPlugInOneRecheck) {
  const auto second = PlugSecond();
  Recheck();
  bed_.Remove(second);
  PlugFirst();
  EXPECT_EQ(Recheck(), RecheckOutcome::kEndedAtPlug);
  EXPECT_EQ(page_.calls,
            (Calls{"onKeyPlugged(wdc_Yjkey)", "onKeyUnplugged()", "onKeyPlugged(wdc_key)"}));
}

TEST_F(KeyPresenceTest, AKeyNeverReportedIsNotReportedGone) {
  const auto key = PlugFirst();
  bed_.Remove(key);
  Recheck();
  EXPECT_TRUE(page_.calls.empty());
}

// A key first seen by another caller of Detect (key information) is not
// announced again.
TEST_F(KeyPresenceTest, AKeySeenByDetectElsewhereIsNotAnnounced) {
  PlugFirst();
  adapters_.Use([](const UKey::KeyAdapterMap& by_type) { by_type.at("wdc_key")->Detect(); });
  Recheck();
  EXPECT_TRUE(page_.calls.empty());
}

// --- the device-change callback -------------------------------------------

// Pumps this thread's loop until `done` holds or a generous limit passes
// (the limit only keeps a broken build from hanging).
template <typename Predicate>
void PumpUntil(Predicate done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < limit) {
    MessageLoop::Current().PumpUntil(std::chrono::steady_clock::now() +
                                     std::chrono::milliseconds(10));
  }
}

// Lets the loop take whatever else might arrive, the settle delay included.
void Settle() {
  MessageLoop::Current().PumpUntil(std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(300));
}

class KeyPresenceWatchTest : public KeyPresenceTest {
 protected:
  KeyPresenceWatchTest() {
    watcher_.Add([this](const Platform::UsbDeviceEvent& /*event*/) {
      ++events_;
      watch_.OnDeviceChange();
    });
  }
  // Lets the events of a change arrive, then the re-checks they cause.
  void AwaitCalls(std::size_t count) {
    PumpUntil([&] { return page_.calls.size() >= count; });
    Settle();
  }

  int events_ = 0;
  int rechecks_ = 0;
  UKey::KeyPresenceWatch watch_{[this] {
                                  ++rechecks_;
                                  return Recheck();
                                },
                                std::chrono::milliseconds(50)};
  UKey::DeviceChangeWatcher watcher_;
};

// A plug brings a burst of events (the device, then changes and binds):
// one report, and far fewer re-checks than events.
TEST_F(KeyPresenceWatchTest, ABurstOfEventsForOnePlugGivesOneReport) {
  ASSERT_TRUE(watcher_.receiving());
  const auto key = PlugFirst();
  for (const char* action : {"change", "bind", "change", "bind"}) bed_.Event(key, action);
  AwaitCalls(1);
  EXPECT_EQ(page_.calls, Calls{"onKeyPlugged(wdc_key)"});
  EXPECT_EQ(events_, 5);
  EXPECT_LE(rechecks_, 2);

  bed_.Event(key, "unbind");
  bed_.Remove(key);
  AwaitCalls(2);
  EXPECT_EQ(page_.calls, (Calls{"onKeyPlugged(wdc_key)", "onKeyUnplugged()"}));
}

// Two keys plugged in one burst: the re-check that reports the first does
// not swallow the second.
TEST_F(KeyPresenceWatchTest, TwoKeysInOneBurstAreBothReported) {
  const auto first = PlugFirst();
  const auto second = PlugSecond();
  bed_.Event(first, "bind");
  AwaitCalls(2);
  EXPECT_EQ(page_.calls, (Calls{"onKeyPlugged(wdc_Yjkey)", "onKeyPlugged(wdc_key)"}));
}

// A flood of plugs and pull-outs of one key: every event is taken, the page
// never hears of the same change twice in a row, and it ends knowing the
// key is in.
TEST_F(KeyPresenceWatchTest, AFloodEndsInTheRightStateWithoutRepeats) {
  constexpr int kRounds = 30;
  for (int round = 0; round < kRounds; ++round) {
    const auto key = PlugFirst();
    bed_.Remove(key);
    // The test bed's event socket holds only a few events at a time: take
    // each round's two before the next (far quicker than the settle delay).
    PumpUntil([&] { return events_ >= 2 * (round + 1); });
  }
  PlugFirst();
  PumpUntil([&] { return events_ == 2 * kRounds + 1; });
  PumpUntil([&] { return !page_.calls.empty() && page_.calls.back() == "onKeyPlugged(wdc_key)"; });
  Settle();
  EXPECT_EQ(events_, 2 * kRounds + 1);
  ASSERT_FALSE(page_.calls.empty());
  EXPECT_EQ(page_.calls.size() % 2, 1U);
  for (std::size_t i = 0; i < page_.calls.size(); ++i) {
    EXPECT_EQ(page_.calls[i], i % 2 == 0 ? "onKeyPlugged(wdc_key)" : "onKeyUnplugged()") << i;
  }
}

}  // namespace
}  // namespace Zerapet::Testing
