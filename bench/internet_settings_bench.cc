// GetUrlZone's time on a fresh Windows 7 machine: an address no mapping
// names, a site the user maps, and a site among a thousand mappings of a
// large company's PC; and the zone level read the page's "level" check makes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "common/utf.h"
#include "platform/current_environment.h"
#include "platform/environment_root.h"
#include "probes/internet_settings.h"
#include "probes/zone_mapping.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::System {
namespace {

constexpr int kManyMappings = 1000;

// A fresh root made for the run, installed as the current environment.
class BenchMachine {
 public:
  BenchMachine() {
    std::string error;
    auto root = Platform::EnvironmentRoot::Create(dir_.path() / "root", {}, &error);
    if (root == nullptr) return;
    previous_ = Platform::SetCurrentEnvironment(std::move(root));
    ready_ = true;
  }
  ~BenchMachine() {
    if (ready_) Platform::SetCurrentEnvironment(std::move(previous_));
  }
  BenchMachine(const BenchMachine&) = delete;
  BenchMachine& operator=(const BenchMachine&) = delete;
  bool ready() const { return ready_; }

 private:
  Testing::TempDir dir_;
  std::unique_ptr<Platform::EnvironmentRoot> previous_;
  bool ready_ = false;
};

void RunUrlZone(benchmark::State& state, const std::u16string& url, int mappings) {
  BenchMachine machine;
  if (!machine.ready()) {
    state.SkipWithError("cannot make an environment root");
    return;
  }
  for (int i = 0; i < mappings; ++i) {
    SetZoneMapping(kZoneRestricted, Utf8ToUtf16("https://www.site" + std::to_string(i) + ".com"),
                   zone_mapping_flag::kCreate);
  }
  AddTrustedSite(u"https://www.bank.com.cn");
  for (auto _ : state) benchmark::DoNotOptimize(GetUrlZone(url));
}

void BM_GetUrlZoneUnmapped(benchmark::State& state) {
  RunUrlZone(state, u"https://www.example.com/index.html", 0);
}
void BM_GetUrlZoneTrustedSite(benchmark::State& state) {
  RunUrlZone(state, u"https://www.bank.com.cn/login", 0);
}
void BM_GetUrlZoneAmongManyMappings(benchmark::State& state) {
  RunUrlZone(state, u"https://www.site500.com/", kManyMappings);
}

void BM_GetZoneLevel(benchmark::State& state) {
  BenchMachine machine;
  if (!machine.ready()) {
    state.SkipWithError("cannot make an environment root");
    return;
  }
  std::int32_t current = 0;
  std::int32_t recommended = 0;
  for (auto _ : state) benchmark::DoNotOptimize(GetZoneLevel(3, &current, &recommended));
}

BENCHMARK(BM_GetUrlZoneUnmapped);
BENCHMARK(BM_GetUrlZoneTrustedSite);
BENCHMARK(BM_GetUrlZoneAmongManyMappings);
BENCHMARK(BM_GetZoneLevel);

}  // namespace
}  // namespace Zerapet::System

BENCHMARK_MAIN();
