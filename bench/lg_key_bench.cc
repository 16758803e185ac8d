// The key detection library's exports against a simulated key among 50
// disks: time per call, SCSI commands per call, and the floor those commands
// set (commands × the simulator's own answer time, measured beside each export
// with plain INQUIRY requests). Re-executes itself under the umockdev preload.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "common/utf.h"
#include "lgvlmdetect/lgvlmdetect.h"
#include "platform/certificate_store.h"
#include "platform/devices/scsi_pass_through.h"
#include "platform/environment_root.h"
#include "platform/shared_library.h"
#include "tests/support/lg_key_simulator.h"
#include "tests/support/temp_dir.h"

namespace {

using Zerapet::Testing::Bytes;
using Zerapet::Testing::LgKeySimulator;

// Builds one simulated machine in main, registers the exports it finds in the loaded library, and
// lets the benchmark framework run each of them through RunExport. RunExport first times plain
// INQUIRY requests on a disk that is not the key, then clears the simulator's records, times the
// export and turns the recorded commands into counters. The globals carry the simulator and the
// calibration disk from main to RunExport, so both must be set before the benchmarks run.
constexpr int kDisks = 50;
constexpr int kInternalDisks = 9;
constexpr int kKeyPosition = 25;
constexpr int kCalibrationBatches = 5;
constexpr int kCalibrationRequests = 50;

LgKeySimulator* g_simulator = nullptr;
// Stays 0 when the calibration disk cannot be opened; floor_us is then 0 too.
double g_answer_microseconds = 0;
// main picks the disk at index 9, /dev/sdj, the first after the internal ones. This holds only
// while kKeyPosition differs from kInternalDisks.
std::string g_calibration_disk;

// Kernel disk names in order: sda .. sdz, sdaa, sdab ...
std::string DiskName(int index) {
  std::string suffix;
  // The letters count from 1, not 0, hence the n - 1 in both places. Index 25 gives n = 26 and
  // "sdz"; index 26 gives n = 27, an 'a', then n = 1 and another 'a': "sdaa". The last disk, index
  // 49, is "sdax".
  for (int n = index + 1; n > 0; n = (n - 1) / 26) {
    suffix.insert(suffix.begin(), static_cast<char>('a' + (n - 1) % 26));
  }
  return "sd" + suffix;
}

// Round trip of one SCSI request to a simulated disk: the best mean of a few
// batches, so that other load on the machine counts as little as possible.
double MeasureAnswerMicroseconds(const std::string& node) {
  const auto disk = Zerapet::Platform::ScsiDisk::Open(node);
  if (!disk) return 0;
  // The fifth byte is the allocation length and must match the size of data, 96.
  const std::uint8_t inquiry[] = {0x12, 0, 0, 0, 96, 0};
  std::uint8_t data[96];
  const Zerapet::Platform::ScsiRequest request{
      inquiry, Zerapet::Platform::ScsiDataDirection::kFromDevice, data, 15};
  double best = 0;
  for (int batch = 0; batch < kCalibrationBatches; ++batch) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalibrationRequests; ++i) {
      Zerapet::Platform::ScsiReply reply;
      disk->Execute(request, reply);
    }
    const std::chrono::duration<double, std::micro> elapsed =
        std::chrono::steady_clock::now() - start;
    const double mean = elapsed.count() / kCalibrationRequests;
    // best starts at 0, below any measured mean, so the first batch has to set it unconditionally.
    if (batch == 0 || mean < best) best = mean;
  }
  return best;
}

void RunExport(benchmark::State& state, const std::function<int()>& call) {
  // Measured again beside each export: the machine's load changes meanwhile.
  g_answer_microseconds = MeasureAnswerMicroseconds(g_calibration_disk);
  // Must stand between the calibration and the loop: the 5 × 50 calibration requests and earlier
  // runs must not count towards this export.
  g_simulator->ClearRecords();
  for (auto _ : state) benchmark::DoNotOptimize(call());
  const double commands = static_cast<double>(g_simulator->ScsiCommandCount()) /
                          static_cast<double>(state.iterations());
  state.counters["scsi_commands"] = commands;
  state.counters["answer_us"] = g_answer_microseconds;
  // With 300 commands in 100 iterations and an answer time of 20 us, a call sends 3 commands and
  // its floor is 60 us.
  state.counters["floor_us"] = commands * g_answer_microseconds;
}

template <typename Function>
Function Find(const Zerapet::Platform::SharedLibrary& library, const char* name) {
  // The cast checks nothing: Function has to match the export's real signature.
  return reinterpret_cast<Function>(library.Find(name));
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first because the program starts over here; work done earlier would be done twice.
  LgKeySimulator::ReexecUnderPreload(argv);
  if (!LgKeySimulator::Available()) {
    std::cerr << "lg_key_bench: the umockdev preload cannot be loaded\n";
    return 1;
  }
  // Declared before root and simulator, so it is destroyed after them.
  Zerapet::Testing::TempDir temp;
  std::string error;
  auto root = Zerapet::Platform::EnvironmentRoot::Create(temp / "root", {}, &error);
  if (!root) {
    std::cerr << "lg_key_bench: " << error << "\n";
    return 1;
  }
  std::filesystem::create_directories(temp / "run");
  setenv("VLM_ROOT", (temp / "root").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (temp / "run").c_str(), 1);

  LgKeySimulator simulator;
  g_simulator = &simulator;
  const Bytes certificate = Zerapet::Testing::MakeTestCertificate("bench", 1);
  for (int i = 0; i < kDisks; ++i) {
    const std::string name = DiskName(i);
    // sda to sdi are internal, sdz is the key and the other 40 are USB disks. The key's index must
    // lie from kInternalDisks up to kDisks - 1, or no key is added.
    if (i < kInternalDisks) {
      simulator.AddInternalDisk(name);
    } else if (i == kKeyPosition) {
      Zerapet::Testing::SimulatedKey key;
      key.card.files = Zerapet::Testing::BuildCardFiles(
          {{"signing", 0, {{0, certificate}}}, {"exchange", 0, {{0, certificate}}}});
      simulator.AddKey(name, key);
    } else {
      simulator.AddUsbDisk(name);
    }
  }
  Zerapet::Platform::AddToUserCertificateStore(root->registry(), u"MY", certificate);
  // Another maker's USB disk: it answers INQUIRY the way the key does.
  g_calibration_disk = "/dev/" + DiskName(kInternalDisks);

  const auto library =
      Zerapet::Platform::SharedLibrary::Load(Zerapet::Utf8ToUtf16(LGVLMDETECT_LIBRARY));
  if (!library) {
    std::cerr << "lg_key_bench: cannot load " << LGVLMDETECT_LIBRARY << "\n";
    return 1;
  }
  const auto connection = Find<CheckKeyConnectionFunction>(*library, "CheckKeyConnection");
  const auto factory = Find<CheckKeyFactoryFunction>(*library, "CheckKeyFactory");
  const auto lock_status = Find<CheckKeyLockStatusFunction>(*library, "CheckKeyLockStatus");
  const auto tool = Find<CheckKeyMTEnableFunction>(*library, "CheckKeyMTEnable");
  const auto key_id = Find<CheckKeyIdFunction>(*library, "CheckKeyId");
  const auto cert_reg = Find<CheckKeyCertRegFunction>(*library, "CheckKeyCertReg");
  const auto cert_date = Find<CheckKeyCertDateFunction>(*library, "CheckKeyCertDate");
  // Shared by three exports and captured by reference, so it must live until the benchmarks have
  // run.
  char buffer[128] = {};
  const std::pair<const char*, std::function<int()>> exports[] = {
      {"CheckKeyConnection", connection},
      {"CheckKeyFactory", [&] { return factory(buffer); }},
      {"CheckKeyLockStatus", lock_status},
      {"CheckKeyMTEnable", tool},
      {"CheckKeyId", [&] { return key_id(buffer); }},
      {"CheckKeyCertReg", cert_reg},
      {"CheckKeyCertDate", [&] { return cert_date(buffer); }},
  };
  // This only registers; the calls happen in RunSpecifiedBenchmarks, while library, buffer and
  // simulator are still in scope.
  for (const auto& [name, call] : exports) {
    benchmark::RegisterBenchmark(name, RunExport, call)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_simulator = nullptr;
  return 0;
}
