// Imports arbitrary bytes as two .reg exports of a PC, as `vlmctl env init
// --import` does: the first byte says where the second file starts. Either
// both files land or the store is left as it was; after a success no key
// of the current control set is left under its ControlSetNNN name.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/registry_fuzz_store.h"
#include "platform/registry/reg_export_import.h"

namespace {

using Zerapet::Platform::RegistryRoot;

using Zerapet::Fuzzing::ExportHives;
using Zerapet::Fuzzing::FreshRegistryStore;
constexpr std::uint32_t kCodePage = Zerapet::Fuzzing::kRegCodePage;
constexpr std::uint32_t kView = Zerapet::Fuzzing::kRegView;

std::u16string ControlSetName(std::uint32_t number) {
  std::u16string name = u"SYSTEM\\ControlSet";
  for (const std::uint32_t divisor : {100u, 10u, 1u}) {
    name.push_back(static_cast<char16_t>(u'0' + number / divisor % 10));
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = rest.size() * data[0] / 256;
  const Zerapet::Platform::RegExportFile files[] = {{"a.reg", std::string(rest.substr(0, split))},
                                                    {"b.reg", std::string(rest.substr(split))}};
  // Stores are made only when both files parse: making one is slow.
  for (const auto& file : files) {
    Zerapet::Platform::RegFile parsed;
    if (!Zerapet::Platform::ParseRegFile(file.bytes, kCodePage, parsed, nullptr)) return 0;
  }
  const auto empty = ExportHives(*FreshRegistryStore("empty.db"));
  auto store = FreshRegistryStore("store.db");
  Zerapet::Platform::RegExportImportResult result;
  if (!Zerapet::Platform::ImportMachineExports(*store, files, kCodePage, result, nullptr)) {
    if (ExportHives(*store) != empty) std::abort();
    return 0;
  }
  if (result.files.size() != 2) std::abort();
  Zerapet::Platform::RegistryKey key;
  if (store->OpenKey(RegistryRoot::kLocalMachine, ControlSetName(result.current_control_set),
                     Zerapet::Platform::reg_access::kRead | kView,
                     key) == Zerapet::Win32Error::kSuccess) {
    std::abort();
  }
  return 0;
}
