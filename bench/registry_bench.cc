// Registry throughput: reads and writes per second in one process, and the
// same while a second process keeps writing to the same database.
//
//   registry_bench [benchmark flags]
//   registry_bench --registry-writer <database> <stop file>   (the second process)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/utf.h"
#include "platform/registry/registry.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Platform {

// Times registry calls on freshly made databases, alone or while another process writes to the
// same file. The program plays both parts: main either runs the benchmarks or, when given
// kWriterFlag, becomes the writer that SecondWriter starts. The two processes signal each other
// through the "Ready" value, which says that the writer is running, and the stop file, which ends
// it. Benchmarks that can have a writer call Finish after their loop, so that the writer is
// stopped and its exit code checked outside the timed part.
constexpr const char* kWriterFlag = "--registry-writer";

namespace {

constexpr std::uint32_t kValueCount = 1000;
constexpr std::u16string_view kBenchKey = u"SOFTWARE\\Zerapet\\Bench\\Values";
// Apart from kBenchKey, so the two processes share the database but not the values they touch.
constexpr std::u16string_view kWriterKey = u"Software\\Zerapet\\Bench\\Writer";

const std::vector<std::u16string>& ValueNames() {
  // Built once, on the first call. BenchDatabase makes that call before a timed loop starts, so
  // the loops don't pay for building the strings.
  static const auto names = [] {
    std::vector<std::u16string> all;
    for (std::uint32_t i = 0; i < kValueCount; ++i) {
      all.push_back(u"Value " + Utf8ToUtf16(std::to_string(i)));
    }
    return all;
  }();
  return names;
}

}  // namespace

// The second process: writes into its own key, one transaction per value,
// until the stop file appears.
int RunWriter(const std::filesystem::path& database, const std::filesystem::path& stop) {
  std::string error;
  auto registry = Registry::Open(database, {}, &error);
  RegistryKey key;
  // The order matters: the null test guards CreateKey, and "Ready" is written last, once the key
  // exists, because SecondWriter takes it as the start signal.
  if (registry == nullptr ||
      registry->CreateKey(RegistryRoot::kCurrentUser, kWriterKey, 0, key) != Win32Error::kSuccess ||
      key.SetDword(u"Ready", 1) != Win32Error::kSuccess) {
    return 1;
  }
  // The stop file is looked for once per round, so up to 50 more values may be written after it
  // appears.
  for (std::uint32_t round = 0; !std::filesystem::exists(stop); ++round) {
    for (std::uint32_t i = 0; i < 50; ++i) {
      // Each round takes the next 50 names: round 3 writes 150 to 199, and round 20 starts again
      // at 0.
      if (key.SetDword(ValueNames()[(round * 50 + i) % kValueCount], round) !=
          Win32Error::kSuccess) {
        return 1;
      }
    }
  }
  return 0;
}

namespace {

// A fresh database with kValueCount values under kBenchKey.
struct BenchDatabase {
  BenchDatabase() {
    std::string error;
    registry = Registry::Open(dir / "registry.db", {}, &error);
    registry->CreateKey(RegistryRoot::kLocalMachine, kBenchKey, 0, key);
    // One transaction for the whole fill, in place of one for each of the 1000 values.
    registry->RunInTransaction([&] {
      for (std::uint32_t i = 0; i < kValueCount; ++i) key.SetDword(ValueNames()[i], i);
      return Win32Error::kSuccess;
    });
  }
  // Members are destroyed in reverse order: the key, the registry, then the folder that holds the
  // database file. Keep dir first.
  Testing::TempDir dir;
  std::unique_ptr<Registry> registry;
  RegistryKey key;
};

// Runs the second process for its lifetime; returns once it writes.
class SecondWriter {
 public:
  explicit SecondWriter(BenchDatabase& database) : stop_(database.dir / "stop") {
    // Finds this same executable whatever the working directory or argv[0].
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string file = (database.dir / "registry.db").string();
    // RunProcess returns with the exit code, so it waits on a thread of its own. self and file are
    // captured by value because the thread outlives this constructor; this is captured too, so the
    // object must stay where it was built.
    runner_ = std::thread([this, self, file] {
      exit_code_ = Testing::RunProcess(self, {kWriterFlag, file, stop_.string()}).exit_code;
    });
    // Polls for about 10 s at most (1000 × 10 ms), then returns regardless. A writer that exited
    // with an error is reported later, by Finish.
    for (int wait = 0; wait < 1000; ++wait) {
      RegistryValue ready;
      if (database.registry->GetUserOrMachineValue(kWriterKey, u"Ready", ready) ==
          Win32Error::kSuccess) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~SecondWriter() { Stop(); }
  // Ends the second process; false when it failed.
  bool Stop() {
    // Finish and the destructor both call Stop; the second call finds the thread already joined
    // and only returns the result.
    if (runner_.joinable()) {
      // Must come before join: the writer runs until this file exists, so joining first would wait
      // for ever.
      Testing::WriteFile(stop_, "");
      runner_.join();
    }
    return exit_code_ == 0;
  }
  SecondWriter(const SecondWriter&) = delete;
  SecondWriter& operator=(const SecondWriter&) = delete;

 private:
  std::filesystem::path stop_;
  std::thread runner_;
  // Written by the runner thread and read only after join. A value still at -1 counts as failure.
  int exit_code_ = -1;
};

void Finish(benchmark::State& state, std::optional<SecondWriter>& writer, std::int64_t per_round) {
  // per_round is the number of values one iteration handles, which makes the single and the
  // batched writes comparable per item.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * per_round);
  if (writer.has_value() && !writer->Stop()) state.SkipWithError("the second process failed");
}

void BM_QueryValue(benchmark::State& state) {
  BenchDatabase database;
  // Declared after database, so the writer is stopped before the database and its folder go.
  std::optional<SecondWriter> writer;
  if (state.range(0) != 0) writer.emplace(database);
  std::uint32_t i = 0;
  for (auto _ : state) {
    std::uint8_t data[4];
    // Set anew in each iteration, since QueryValue receives a pointer to it and may change it.
    std::uint32_t size = sizeof data;
    RegType type = RegType::kNone;
    const auto result =
        database.key.QueryValue(ValueNames()[i++ % kValueCount], &type, data, &size);
    benchmark::DoNotOptimize(result);
  }
  Finish(state, writer, 1);
}
BENCHMARK(BM_QueryValue)->ArgName("second_writer")->Arg(0)->Arg(1)->UseRealTime();

void BM_OpenKeyAndGetValue(benchmark::State& state) {
  BenchDatabase database;
  std::optional<SecondWriter> writer;
  if (state.range(0) != 0) writer.emplace(database);
  std::uint32_t i = 0;
  for (auto _ : state) {
    // A new key object each time, so opening and releasing it is part of the measured time.
    RegistryKey key;
    RegistryValue value;
    database.registry->OpenKey(RegistryRoot::kLocalMachine, kBenchKey, reg_access::kRead, key);
    benchmark::DoNotOptimize(key.GetValue(ValueNames()[i++ % kValueCount], value));
  }
  Finish(state, writer, 1);
}
BENCHMARK(BM_OpenKeyAndGetValue)->ArgName("second_writer")->Arg(0)->Arg(1)->UseRealTime();

// One transaction per value, as a plain RegSetValueEx.
void BM_SetValue(benchmark::State& state) {
  BenchDatabase database;
  std::optional<SecondWriter> writer;
  if (state.range(0) != 0) writer.emplace(database);
  std::uint32_t i = 0;
  for (auto _ : state) {
    // The first 1000 writes repeat what BenchDatabase stored; from then on the data changes, as i
    // = 1000 puts 1000 into "Value 0".
    benchmark::DoNotOptimize(database.key.SetDword(ValueNames()[i % kValueCount], i));
    ++i;
  }
  Finish(state, writer, 1);
}
BENCHMARK(BM_SetValue)->ArgName("second_writer")->Arg(0)->Arg(1)->UseRealTime();

// 100 values per transaction.
void BM_SetValueBatched(benchmark::State& state) {
  BenchDatabase database;
  std::optional<SecondWriter> writer;
  if (state.range(0) != 0) writer.emplace(database);
  std::uint32_t i = 0;
  for (auto _ : state) {
    database.registry->RunInTransaction([&] {
      // i runs on across transactions, so ten of them cover all 1000 names.
      for (int n = 0; n < 100; ++n, ++i) database.key.SetDword(ValueNames()[i % kValueCount], i);
      return Win32Error::kSuccess;
    });
  }
  Finish(state, writer, 100);
}
BENCHMARK(BM_SetValueBatched)->ArgName("second_writer")->Arg(0)->Arg(1)->UseRealTime();

// Enumerating every subkey of one key by index, as reg query does: the
// whole walk should grow linearly with the number of subkeys.
void BM_EnumerateSubkeys(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  Testing::TempDir dir;
  std::string error;
  auto registry = Registry::Open(dir / "registry.db", {}, &error);
  RegistryKey parent;
  registry->CreateKey(RegistryRoot::kLocalMachine, u"SOFTWARE\\Zerapet\\Bench\\Many", 0, parent);
  // The subkeys are made in one transaction, before the timing starts.
  registry->RunInTransaction([&] {
    for (std::uint32_t i = 0; i < count; ++i) {
      RegistryKey child;
      registry->CreateKey(parent, u"Subkey " + Utf8ToUtf16(std::to_string(i)), 0, child);
    }
    return Win32Error::kSuccess;
  });
  for (auto _ : state) {
    std::u16string name;
    // Serves as both the next index and the count. The walk ends at the first result that is not
    // success, so the comparison with count tells a full walk from one cut short.
    std::uint32_t seen = 0;
    while (parent.EnumKey(seen, name) == Win32Error::kSuccess) ++seen;
    if (seen != count) state.SkipWithError("the enumeration missed subkeys");
  }
  // Counted per subkey: if the walk is linear, items per second stay about level from 1000 to
  // 100000 subkeys.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_EnumerateSubkeys)
    ->ArgName("subkeys")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same for the values of one key.
void BM_EnumerateValues(benchmark::State& state) {
  BenchDatabase database;
  for (auto _ : state) {
    std::u16string name;
    std::uint32_t seen = 0;
    while (database.key.EnumValue(seen, name) == Win32Error::kSuccess) ++seen;
    // The key holds exactly the values BenchDatabase wrote, as no second writer runs here.
    if (seen != kValueCount) state.SkipWithError("the enumeration missed values");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kValueCount);
}
BENCHMARK(BM_EnumerateValues)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace Zerapet::Platform

int main(int argc, char** argv) {
  // Checked before Initialize, because the benchmark library does not know this flag. The four
  // arguments are the program, the flag, the database and the stop file.
  if (argc == 4 && std::strcmp(argv[1], Zerapet::Platform::kWriterFlag) == 0) {
    return Zerapet::Platform::RunWriter(argv[2], argv[3]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
