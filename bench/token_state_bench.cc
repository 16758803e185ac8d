// The token state library's exports against SoftHSM 2 behind the stand-in
// of the key vendor's module (copied beside this program for the run): one
// token holding one certificate, time per call.
//
//   token_state_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "common/utf.h"
#include "platform/shared_library.h"
#include "qzforvlmrbk/exports.h"
#include "tests/qzforvlmrbk/softhsm_tokens.h"

namespace Zerapet::TokenState {
namespace {

std::filesystem::path InstalledModule() {
  return std::filesystem::path(QZ_BENCH_PROGRAM_FOLDER) / "VLMRBKP11V211.so";
}

struct Library {
  Platform::SharedLibrary library;
  GetUsbkeyStateFunction get_state = nullptr;
  GetCertEndDateFunction get_end_date = nullptr;
};

std::optional<Library> LoadLibrary() {
  auto library = Platform::SharedLibrary::Load(Utf8ToUtf16(QZ_LIBRARY_FILE));
  if (!library) return std::nullopt;
  const auto get_state =
      reinterpret_cast<GetUsbkeyStateFunction>(library->Find(kGetUsbkeyStateExport));
  const auto get_end_date =
      reinterpret_cast<GetCertEndDateFunction>(library->Find(kGetCertEndDateExport));
  if (get_state == nullptr || get_end_date == nullptr) return std::nullopt;
  return Library{std::move(*library), get_state, get_end_date};
}

// Each call lists the slots, opens a session, finds and reads the
// certificates; the module stays loaded and initialised between calls.
void BM_GetUsbkeyState(benchmark::State& state) {
  auto library = LoadLibrary();
  if (!library || library->get_state() != kOneToken) {
    state.SkipWithError("the library does not see the one token");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(library->get_state());
}
BENCHMARK(BM_GetUsbkeyState);

void BM_GetCertEndDate(benchmark::State& state) {
  auto library = LoadLibrary();
  if (!library || *library->get_end_date() == '\0') {
    state.SkipWithError("the library finds no end date");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(library->get_end_date());
}
BENCHMARK(BM_GetCertEndDate);

// What the assistant does for one command: load the library, ask both
// exports, unload it (the module is initialised and finalised each time).
void BM_LoadAskUnload(benchmark::State& state) {
  for (auto _ : state) {
    auto library = LoadLibrary();
    if (!library) {
      state.SkipWithError("the library does not load");
      return;
    }
    benchmark::DoNotOptimize(library->get_state());
    benchmark::DoNotOptimize(library->get_end_date());
  }
}
BENCHMARK(BM_LoadAskUnload)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Zerapet::TokenState

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Zerapet::Testing::SoftHsmTokens tokens;
  if (!tokens.AddToken("key") ||
      !tokens.AddCertificate("key", Zerapet::Testing::MakeCertificate("20251231160000Z"))) {
    std::cerr << "token_state_bench: " << tokens.error() << "\n";
    return 1;
  }
  setenv("VLM_TEST_P11_VENDOR_VALUE", "vendor", 1);
  std::filesystem::copy_file(QZ_VENDOR_MODULE_FILE, Zerapet::TokenState::InstalledModule(),
                             std::filesystem::copy_options::overwrite_existing);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(Zerapet::TokenState::InstalledModule());
  return 0;
}
