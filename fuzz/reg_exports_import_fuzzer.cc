// Imports arbitrary bytes as two .reg exports of a PC, as `vlmctl env init
// --import` does: the first byte says where the second file starts. Either
// both files land or the store is left as it was; after a success no key
// of the current control set is left under its ControlSetNNN name.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/registry/reg_export_import.h"

namespace {

using Zerapet::Platform::Registry;
using Zerapet::Platform::RegistryRoot;

constexpr std::uint32_t kCodePage = 936;
constexpr std::uint32_t kView = Zerapet::Platform::reg_access::kWow64_64Key;

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vlm-reg-exports-fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

std::unique_ptr<Registry> FreshStore(const char* name) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(Folder() / (std::string(name) + suffix));
  }
  std::string error;
  auto registry = Registry::Open(Folder() / name, Registry::Options{}, &error);
  if (registry == nullptr) std::abort();
  return registry;
}

std::array<std::string, 2> ExportHives(Registry& registry) {
  std::array<std::string, 2> hives;
  const RegistryRoot roots[] = {RegistryRoot::kLocalMachine, RegistryRoot::kUsers};
  for (std::size_t i = 0; i < hives.size(); ++i) {
    if (Zerapet::Platform::ExportRegFile(registry, roots[i], u"",
                                         Zerapet::Platform::RegFileFormat::kVersion5, kCodePage,
                                         kView, hives[i]) != Zerapet::Win32Error::kSuccess) {
      std::abort();
    }
  }
  return hives;
}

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
  const auto empty = ExportHives(*FreshStore("empty.db"));
  auto store = FreshStore("store.db");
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
