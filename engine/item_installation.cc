#include "engine/item_installation.h"

#include "engine/download_notify.h"
#include "probes/wow64.h"

namespace Zerapet::Assistant {

CheckResult RunItemInstall(CheckItem& item, Network::DownloadCallback callback,
                           std::int32_t context) {
  const DownloadNotify notify{callback, context};
  if (!item.installers.empty()) {
    if (ICheckFix* install = GetCheckFix("install")) {
      for (ConfigEntry& installer : item.installers) {
        if (install->Check(installer) != check_result::Passed) continue;
        SetDownloadNotify(installer, notify);
        installer.status = install->Fix(installer);
      }
    }
  }

  for (ConfigEntry& entry : item.detect) {
    const std::string& type = entry.GetAttribute("dtype");
    ICheckFix* check_fix = GetCheckFix(type);
    if (check_fix == nullptr) continue;
    if (CheckDetectEntry(*check_fix, entry) == check_result::Passed) continue;

    if (type == "file") SetDownloadNotify(entry, notify);
    const CheckResult begin = check_fix->BeginFix();
    if (begin != check_result::Passed) return begin;
    if (entry.status != check_result::Passed) {
      entry.status = check_fix->Fix(entry);
      if (entry.status != check_result::Passed) return entry.status;
    }
    const CheckResult end = check_fix->EndFix();
    if (end != check_result::Passed) return end;
  }
  return check_result::Passed;
}

CheckResult InstallItemForThisSystem(CheckItem& item, Network::DownloadCallback callback) {
  if (System::IsRunningUnderWow64()) return RunItemInstall(item, callback, 0);

  CheckItem for_this_system;
  for (const ConfigEntry& installer : item.installers) {
    if (installer.GetAttribute("bit") != "64") for_this_system.installers.push_back(installer);
  }
  return RunItemInstall(for_this_system, callback, 0);
}

}  // namespace Zerapet::Assistant
