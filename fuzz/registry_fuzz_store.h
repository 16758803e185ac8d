// A scratch registry database for the .reg fuzz targets: fresh stores in a
// private temporary folder, and each hive exported as a .reg file of its own.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/registry/reg_file.h"

namespace Zerapet::Fuzzing {

inline constexpr std::uint32_t kRegCodePage = 936;
inline constexpr std::uint32_t kRegView = Platform::reg_access::kWow64_64Key;

// The process's own folder under the temporary folder, made on first use.
inline const std::filesystem::path& RegistryFuzzFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vlm-reg-fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// A fresh, empty store in `name`.
inline std::unique_ptr<Platform::Registry> FreshRegistryStore(const char* name) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(RegistryFuzzFolder() / (std::string(name) + suffix));
  }
  std::string error;
  auto registry =
      Platform::Registry::Open(RegistryFuzzFolder() / name, Platform::Registry::Options{}, &error);
  if (registry == nullptr) std::abort();
  return registry;
}

// Each hive as a .reg file of its own.
inline std::array<std::string, 2> ExportHives(Platform::Registry& registry) {
  std::array<std::string, 2> hives;
  const Platform::RegistryRoot roots[] = {Platform::RegistryRoot::kLocalMachine,
                                          Platform::RegistryRoot::kUsers};
  for (std::size_t i = 0; i < hives.size(); ++i) {
    if (Platform::ExportRegFile(registry, roots[i], u"", Platform::RegFileFormat::kVersion5,
                                kRegCodePage, kRegView, hives[i]) != Win32Error::kSuccess) {
      std::abort();
    }
  }
  return hives;
}

}  // namespace Zerapet::Fuzzing
