// The hosts check: 10 bank host names against generated hosts files of
// 1 000, 100 000 and 1 000 000 lines, beside GNU grep -Eic counting the
// same lines with equivalent patterns on the same file, in the same run
// (wall-clock times, so that the grep processes count);
// and a full check and fix of the 1 000 000-line file.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/check_fix_host.h"
#include "platform/current_environment.h"
#include "platform/environment_root.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Zerapet::Assistant::CheckFixHost;
using Zerapet::Assistant::ConfigEntry;

constexpr std::array<const char*, 10> kBankHosts = {
    "ebank.velmora.cn",     "www.velmora.cn",     "perbank.velmora.cn", "corbank.velmora.cn",
    "assistant.velmora.cn", "pay.velmora.cn",     "m.velmora.cn",       "static.velmora.cn",
    "login.velmora.com.cn", "download.velmora.cn"};

// A root per line count, with its hosts file: ordinary lines of addresses,
// names and comments, and three bank names redirected near the end.
class HostsMachine {
 public:
  explicit HostsMachine(std::int64_t lines) {
    std::string error;
    auto root = Zerapet::Platform::EnvironmentRoot::Create(folder_ / "root", {}, &error);
    hosts_ = *root->MapPath(u"C:\\Windows\\System32\\drivers\\etc\\hosts");
    Zerapet::Platform::SetCurrentEnvironment(std::move(root));
    text_.reserve(static_cast<std::size_t>(lines) * 40);
    for (std::int64_t i = 0; i < lines - 3; ++i) {
      const auto n = static_cast<unsigned>(i);
      if (i % 50 == 0) {
        text_ += "# block " + std::to_string(n) + " of the ad-blocking list\r\n";
      } else {
        text_ += std::to_string(10 + n % 200) + "." + std::to_string(n % 251) + ".0." +
                 std::to_string(n % 13) + "\tads" + std::to_string(n) + ".tracker.example\r\n";
      }
    }
    text_ += "127.0.0.1 ebank.velmora.cn\r\n";
    text_ += "6.6.6.6   WWW.velmora.cn   # moved \r\n";
    text_ += "1.2.3.4 pay.velmora.cn\r\n";
    Restore();
  }
  void Restore() const { Zerapet::Testing::WriteFile(hosts_, text_); }
  const std::filesystem::path& hosts() const { return hosts_; }

 private:
  Zerapet::Testing::TempDir folder_;
  std::filesystem::path hosts_;
  std::string text_;
};

HostsMachine& Machine(std::int64_t lines) {
  static std::unique_ptr<HostsMachine> machine;
  static std::int64_t made_for = -1;
  if (made_for != lines) {
    machine.reset();
    machine = std::make_unique<HostsMachine>(lines);
    made_for = lines;
  }
  return *machine;
}

std::string EscapedDots(const char* host) {
  std::string out;
  for (const char* c = host; *c != '\0'; ++c) {
    if (*c == '.') out += '\\';
    out += *c;
  }
  return out;
}

void BM_HostCheck(benchmark::State& state) {
  const HostsMachine& machine = Machine(state.range(0));
  for (auto _ : state) {
    CheckFixHost host;
    if (host.BeginCheck() != 2) state.SkipWithError("hosts file not read");
    int redirected = 0;
    for (const char* name : kBankHosts) {
      ConfigEntry entry;
      entry.text = name;
      if (host.Check(entry) == -2) ++redirected;
    }
    if (redirected != 3) state.SkipWithError("wrong count");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(machine.hosts())));
}

// The same lines as grep counts them: one grep per host name, as the check
// looks for one name at a time.
void BM_GrepCheck(benchmark::State& state) {
  const HostsMachine& machine = Machine(state.range(0));
  for (auto _ : state) {
    int redirected = 0;
    for (const char* name : kBankHosts) {
      const std::string pattern =
          "^[[:space:][:digit:].]+" + EscapedDots(name) + "[[:space:]]*(#.+[[:space:]])?$";
      const auto result = Zerapet::Testing::RunProcess("/usr/bin/grep",
                                                       {"-Eic", pattern, machine.hosts().string()});
      if (result.out != "0\n") ++redirected;
    }
    if (redirected != 3) state.SkipWithError("wrong count from grep");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(machine.hosts())));
}

// Check and fix of all ten names, the file written back.
void BM_HostFix(benchmark::State& state) {
  const HostsMachine& machine = Machine(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    machine.Restore();
    state.ResumeTiming();
    CheckFixHost host;
    host.BeginCheck();
    for (const char* name : kBankHosts) {
      ConfigEntry entry;
      entry.text = name;
      if (host.Check(entry) == -2) host.Fix(entry);
    }
    if (host.EndFix() != 2) state.SkipWithError("not written");
  }
}

BENCHMARK(BM_HostCheck)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GrepCheck)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_HostFix)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
