// A key plugged in, from the udev event to the page call onKeyPlugged: the
// monitor on this thread's loop, the device-change callback, the key-
// presence re-check with its two scans and the page call, over a simulated
// tree of 50 devices behind 5 hubs (umockdev; the program re-executes itself
// under the preload). The callback's settle delay, which waits out the rest
// of a plug's burst of events, is measured apart: BM_PlugToPage runs with
// it set to 0, BM_PlugToPageWithSettleDelay with the program's 500 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "platform/message_loop.h"
#include "tests/support/lg_key_simulator.h"
#include "tests/support/usb_test_bed.h"
#include "ukey/device_change_watcher.h"
#include "ukey/key_presence.h"

namespace {

using Zerapet::Platform::MessageLoop;
using Zerapet::Testing::UsbTestBed;

class CountingPage final : public Zerapet::UKey::IKeyPresencePage {
 public:
  void OnKeyPlugged(std::u16string_view /*key_type*/) override { ++plugged; }
  void OnKeyUnplugged() override { ++unplugged; }
  int plugged = 0;
  int unplugged = 0;
};

// Pumps this thread's loop until `done` holds; false after 10 s.
template <typename Predicate>
bool PumpUntil(Predicate done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    MessageLoop::Current().PumpUntil(std::chrono::steady_clock::now() +
                                     std::chrono::milliseconds(1));
  }
  return true;
}

void PlugToPage(benchmark::State& state, std::chrono::milliseconds settle_delay) {
  UsbTestBed bed;
  const auto root = bed.AddController(1);
  std::string first_hub;
  for (int hub_port = 1; hub_port <= 5; ++hub_port) {
    const auto hub = bed.AddHub(root, hub_port, 11);
    if (first_hub.empty()) first_hub = hub;
    for (int port = 1; port <= 10; ++port) {
      bed.AddDevice(hub, port, 0x046d, static_cast<std::uint16_t>(hub_port * 16 + port));
    }
  }
  Zerapet::UKey::KeyAdapters adapters;
  adapters.AddKeyIds("wdc_key", "096e0201|096e0304");
  adapters.AddKeyIds("wdc_Yjkey", "2d4b0a01,2d4b0a02");
  CountingPage page;
  Zerapet::UKey::KeyPresenceWatch watch(
      [&] { return Zerapet::UKey::RecheckKeyPresence(adapters, &page); }, settle_delay);
  Zerapet::UKey::DeviceChangeWatcher watcher;
  watcher.Add([&](const Zerapet::Platform::UsbDeviceEvent& /*event*/) { watch.OnDeviceChange(); });
  if (!watcher.receiving()) {
    state.SkipWithError("udev events cannot be received");
    return;
  }
  for (auto _ : state) {
    const int plugged = page.plugged;
    const auto key = bed.AddDevice(first_hub, 11, 0x096e, 0x0304);
    if (!PumpUntil([&] { return page.plugged > plugged; })) {
      state.SkipWithError("the plug never reached the page");
      return;
    }
    state.PauseTiming();
    const int unplugged = page.unplugged;
    bed.Remove(key);
    if (!PumpUntil([&] { return page.unplugged > unplugged; })) {
      state.SkipWithError("the pull-out never reached the page");
      return;
    }
    state.ResumeTiming();
  }
}

void BM_PlugToPage(benchmark::State& state) { PlugToPage(state, std::chrono::milliseconds(0)); }
BENCHMARK(BM_PlugToPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlugToPageWithSettleDelay(benchmark::State& state) {
  PlugToPage(state, Zerapet::UKey::KeyPresenceWatch::kSettleDelay);
}
BENCHMARK(BM_PlugToPageWithSettleDelay)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  Zerapet::Testing::LgKeySimulator::ReexecUnderPreload(argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
