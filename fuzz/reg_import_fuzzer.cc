// Imports arbitrary bytes as a .reg file into a real registry database;
// what imports is exported, imported into a second fresh database and
// exported again: both stores must export the same.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/registry_fuzz_store.h"
#include "platform/registry/reg_file.h"

namespace {

using Zerapet::Fuzzing::ExportHives;
using Zerapet::Fuzzing::FreshRegistryStore;
constexpr std::uint32_t kCodePage = Zerapet::Fuzzing::kRegCodePage;
constexpr std::uint32_t kView = Zerapet::Fuzzing::kRegView;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Stores are made only for files that parse: making one is slow.
  Zerapet::Platform::RegFile parsed;
  if (!Zerapet::Platform::ParseRegFile(bytes, kCodePage, parsed, nullptr)) return 0;
  std::array<std::string, 2> exported;
  {
    auto first = FreshRegistryStore("first.db");
    if (!Zerapet::Platform::ImportRegFile(*first, bytes, kCodePage, kView, nullptr)) return 0;
    exported = ExportHives(*first);
  }
  auto second = FreshRegistryStore("second.db");
  for (const std::string& hive : exported) {
    if (!Zerapet::Platform::ImportRegFile(*second, hive, kCodePage, kView, nullptr)) std::abort();
  }
  if (ExportHives(*second) != exported) std::abort();
  return 0;
}
