// Imports arbitrary bytes as a .reg file into a real registry database;
// what imports is exported, imported into a second fresh database and
// exported again: both stores must export the same.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/registry/reg_file.h"

namespace {

using Zerapet::Platform::Registry;
using Zerapet::Platform::RegistryRoot;

constexpr std::uint32_t kCodePage = 936;
constexpr std::uint32_t kView = Zerapet::Platform::reg_access::kWow64_64Key;

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vlm-reg-fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// A fresh, empty store in `name`.
std::unique_ptr<Registry> FreshStore(const char* name) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(Folder() / (std::string(name) + suffix));
  }
  std::string error;
  auto registry = Registry::Open(Folder() / name, Registry::Options{}, &error);
  if (registry == nullptr) std::abort();
  return registry;
}

// Each hive as a .reg file of its own.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Stores are made only for files that parse: making one is slow.
  Zerapet::Platform::RegFile parsed;
  if (!Zerapet::Platform::ParseRegFile(bytes, kCodePage, parsed, nullptr)) return 0;
  std::array<std::string, 2> exported;
  {
    auto first = FreshStore("first.db");
    if (!Zerapet::Platform::ImportRegFile(*first, bytes, kCodePage, kView, nullptr)) return 0;
    exported = ExportHives(*first);
  }
  auto second = FreshStore("second.db");
  for (const std::string& hive : exported) {
    if (!Zerapet::Platform::ImportRegFile(*second, hive, kCodePage, kView, nullptr)) std::abort();
  }
  if (ExportHives(*second) != exported) std::abort();
  return 0;
}
