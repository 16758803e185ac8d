// The USB scan over a simulated tree of 50 devices behind 5 hubs (umockdev;
// the program re-executes itself under the preload), beside the floor: a
// plain walk of /sys/bus/usb/devices that reads idVendor and idProduct of
// every entry. Target: the scan within 1.2 times the floor.
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/lg_key_simulator.h"
#include "tests/support/usb_test_bed.h"
#include "ukey/usb_scan.h"

namespace {

using Zerapet::Testing::UsbTestBed;

UsbTestBed& Tree() {
  static UsbTestBed* const bed = [] {
    auto* made = new UsbTestBed();  // NOLINT: lives for the whole run
    const auto root = made->AddController(1);
    for (int hub_port = 1; hub_port <= 5; ++hub_port) {
      const auto hub = made->AddHub(root, hub_port, 10);
      for (int port = 1; port <= 10; ++port) {
        made->AddDevice(hub, port, 0x096e, static_cast<std::uint16_t>(hub_port * 16 + port));
      }
    }
    return made;
  }();
  return *bed;
}

void BM_ListConnectedUsbIds(benchmark::State& state) {
  Tree();
  for (auto _ : state) {
    auto ids = Zerapet::UKey::ListConnectedUsbIds();
    if (ids.size() != 50) state.SkipWithError("the scan did not find the 50 devices");
    benchmark::DoNotOptimize(ids);
  }
}
BENCHMARK(BM_ListConnectedUsbIds);

std::string ReadLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// The floor: every entry of the bus listing, its two identifier files.
void BM_PlainDirectoryWalk(benchmark::State& state) {
  Tree();
  const std::string listing = "/sys/bus/usb/devices/";
  for (auto _ : state) {
    std::vector<std::uint32_t> ids;
    DIR* dir = opendir(listing.c_str());
    while (const dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string vendor = ReadLine(listing + name + "/idVendor");
      const std::string product = ReadLine(listing + name + "/idProduct");
      if (vendor.empty() || product.empty()) continue;
      ids.push_back(static_cast<std::uint32_t>(std::strtoul(vendor.c_str(), nullptr, 16) << 16 |
                                               std::strtoul(product.c_str(), nullptr, 16)));
    }
    if (dir != nullptr) closedir(dir);
    benchmark::DoNotOptimize(ids);
  }
}
BENCHMARK(BM_PlainDirectoryWalk);

}  // namespace

int main(int argc, char** argv) {
  Zerapet::Testing::LgKeySimulator::ReexecUnderPreload(argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
