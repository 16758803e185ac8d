#include "probes/protection_modules.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/current_environment.h"

namespace Zerapet::System {
namespace {

using Platform::SharedLibrary;

// The path buffer's size: MAX_PATH characters with the terminator.
constexpr std::size_t kPathChars = 260;

constexpr std::u16string_view kScreenProtectionFolder = u"%CommonProgramFiles%\\Zerapet\\Assistant";
constexpr std::u16string_view kScreenProtectionFile = u"Quillet.dll";
constexpr std::u16string_view kTrojanScanFolder = u"%CommonProgramFiles%\\Zerapet\\";
constexpr std::u16string_view kTrojanScanFile = u"Helvory\\Marnock.dll";

ScreenProtectionModule& ScreenProtectionRecord() {
  static ScreenProtectionModule record;
  return record;
}

TrojanScanModule& TrojanScanRecord() {
  static TrojanScanModule record;
  return record;
}

// The folder with its variables expanded, `file` appended as a path
// component (PathAppend: one separator between them), mapped into the root.
// Nothing without a root, or when the path does not fit its buffer.
std::optional<std::filesystem::path> ModulePath(std::u16string_view folder,
                                                std::u16string_view file) {
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return std::nullopt;
  const auto expanded = root->environment().Expand(folder, kPathChars);
  if (!expanded.fits) return std::nullopt;
  std::u16string path = expanded.text;
  if (!path.empty() && path.back() != u'\\') path += u'\\';
  path += file;
  if (path.size() >= kPathChars) return std::nullopt;
  return root->MapPath(path);
}

// LoadLibraryW with the full path, else with the name alone.
std::optional<SharedLibrary> LoadModule(std::u16string_view folder, std::u16string_view file) {
  if (const auto path = ModulePath(folder, file)) {
    if (auto library = SharedLibrary::LoadFile(*path)) return library;
  }
  return SharedLibrary::Load(file);
}

void UnloadScreenProtection() { ScreenProtectionRecord() = ScreenProtectionModule{}; }
void UnloadTrojanScan() { TrojanScanRecord() = TrojanScanModule{}; }

}  // namespace

void LoadScreenProtectionModule(ScreenProtectionModule& out) {
  out.switch_protect = nullptr;
  out.is_protect_on = nullptr;
  out.module = LoadModule(kScreenProtectionFolder, kScreenProtectionFile);
  if (!out.module) return;
  out.switch_protect = out.module->Find("SwitchProtect");
  out.is_protect_on = out.module->Find("IsProtectOn");
}

void LoadTrojanScanModule(TrojanScanModule& out) {
  out = TrojanScanModule{};
  out.module = LoadModule(kTrojanScanFolder, kTrojanScanFile);
  if (!out.module) return;
  out.show_window = out.module->Find("Helvory_ShowMarnockWindow");
  out.close_window = out.module->Find("Helvory_CloseMarnockWindow");
  out.get_work_status = out.module->Find("Helvory_GetProgramWorkStatus");
  out.set_language = out.module->Find("Helvory_WindowsShowLanguageSet");
}

void LoadProtectionModules() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The records exist before the release handlers are registered, so
    // their own destruction comes after the handlers have run.
    ScreenProtectionRecord();
    LoadTrojanScanModule(TrojanScanRecord());
    std::atexit(UnloadTrojanScan);
    LoadScreenProtectionModule(ScreenProtectionRecord());
    std::atexit(UnloadScreenProtection);
  });
}

const ScreenProtectionModule& ScreenProtection() { return ScreenProtectionRecord(); }
const TrojanScanModule& TrojanScan() { return TrojanScanRecord(); }

}  // namespace Zerapet::System
