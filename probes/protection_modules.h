// The maker's two optional protection modules, installed apart from the
// assistant under the common program files folder: the screen-protection
// module Quillet.dll and the trojan-scan module Helvory\Marnock.dll. They
// are loaded while the process starts and kept until it ends; their entry
// points are looked up and never called.
#pragma once

#include <optional>

#include "platform/shared_library.h"

namespace Zerapet::System {

struct ScreenProtectionModule {
  std::optional<Platform::SharedLibrary> module;     // nothing when not loaded
  Platform::ExportAddress switch_protect = nullptr;  // "SwitchProtect"
  Platform::ExportAddress is_protect_on = nullptr;   // "IsProtectOn"
};

struct TrojanScanModule {
  std::optional<Platform::SharedLibrary> module;
  Platform::ExportAddress show_window = nullptr;      // "Helvory_ShowMarnockWindow"
  Platform::ExportAddress close_window = nullptr;     // "Helvory_CloseMarnockWindow"
  Platform::ExportAddress get_work_status = nullptr;  // "Helvory_GetProgramWorkStatus"
  Platform::ExportAddress set_language = nullptr;     // "Helvory_WindowsShowLanguageSet"
};

// Loads the trojan-scan module, then the screen-protection module, into
// the process-wide records, and arranges their release at process exit in
// the reverse order. Runs once; later calls do nothing. A missing folder,
// file or export leaves its part of the record empty and is not reported.
void LoadProtectionModules();

// The process-wide records.
const ScreenProtectionModule& ScreenProtection();
const TrojanScanModule& TrojanScan();

// Fill one record: the module under %CommonProgramFiles% of the current
// environment, else by its name along the library search path.
void LoadScreenProtectionModule(ScreenProtectionModule& out);
void LoadTrojanScanModule(TrojanScanModule& out);

}  // namespace Zerapet::System
