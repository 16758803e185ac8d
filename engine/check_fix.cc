#include "engine/check_fix.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/check_fix_cfca.h"
#include "engine/check_fix_com.h"
#include "engine/check_fix_compatibility_view.h"
#include "engine/check_fix_dns.h"
#include "engine/check_fix_file.h"
#include "engine/check_fix_host.h"
#include "engine/check_fix_ie_homepage.h"
#include "engine/check_fix_registry.h"
#include "engine/check_fix_service.h"
#include "engine/check_fix_trust.h"
#include "engine/check_fix_url.h"
#include "engine/item_install.h"
#include "probes/wow64.h"

namespace Zerapet::Assistant {
namespace {

using CheckFixTable = std::map<std::string, std::unique_ptr<ICheckFix>, std::less<>>;

// One object of each class under its type name.
CheckFixTable MakeCheckFixTable() {
  CheckFixTable table;
  table.emplace("registry", std::make_unique<CheckFixRegistry>());
  table.emplace("clsid", std::make_unique<CheckFixCOM>());
  table.emplace("dns", std::make_unique<CheckFixDns>());
  table.emplace("url", std::make_unique<CheckFixUrl>());
  table.emplace("cfca", std::make_unique<CheckFixCFCA>());
  table.emplace("iehomepage", std::make_unique<CheckFixIEHomepage>());
  table.emplace("compatibility", std::make_unique<CheckFixCompatibilityView>());
  table.emplace("file", std::make_unique<CheckFixFile>());
  table.emplace("host", std::make_unique<CheckFixHost>());
  table.emplace("trust", std::make_unique<CheckFixTrust>());
  table.emplace("service", std::make_unique<CheckFixService>());
  table.emplace("install", std::make_unique<ItemInstall>());
  table.emplace("uninstall", std::make_unique<ItemUninstall>());
  return table;
}

}  // namespace

ICheckFix* GetCheckFix(std::string_view type) {
  static CheckFixTable table = MakeCheckFixTable();
  const auto found = table.find(type);
  return found == table.end() ? nullptr : found->second.get();
}

CheckResult RunListCheck(CheckList& list, bool stop) {
  ICheckFix* check_fix = GetCheckFix(list.type);
  if (check_fix == nullptr) return check_result::NotChecked;

  const CheckResult begin = check_fix->BeginCheck();
  if (begin != check_result::Passed) return begin;

  for (ConfigEntry& entry : list.entries) entry.status = check_result::NotChecked;

  bool outdated = false;
  CheckResult remembered_failure = check_result::Passed;
  for (ConfigEntry& entry : list.entries) {
    const CheckResult result = check_fix->Check(entry);
    entry.status = result;
    if (result == check_result::Outdated) {
      outdated = true;
    } else if (result != check_result::Passed) {
      if (stop) return result;
      remembered_failure = result;
    }
  }
  // Without stopping, a failure stands for the list and the group is not
  // closed.
  if (remembered_failure != check_result::Passed) return remembered_failure;

  const CheckResult end = check_fix->EndCheck();
  if (end != check_result::Passed) return end;
  return outdated ? check_result::Outdated : check_result::Passed;
}

CheckResult RunListFix(CheckList& list) {
  ICheckFix* check_fix = GetCheckFix(list.type);
  if (check_fix == nullptr) return check_result::NotChecked;

  const CheckResult begin = check_fix->BeginFix();
  if (begin != check_result::Passed) return begin;

  for (ConfigEntry& entry : list.entries) {
    if (entry.status == check_result::Passed) continue;
    const CheckResult result = check_fix->Fix(entry);
    entry.status = result;
    if (result != check_result::Passed) return result;
  }
  return check_fix->EndFix();
}

CheckResult CheckDetectEntry(ICheckFix& check_fix, ConfigEntry& entry) {
  const CheckResult begin = check_fix.BeginCheck();
  if (begin != check_result::Passed) return begin;

  entry.status = check_result::NotChecked;
  const CheckResult result = check_fix.Check(entry);
  entry.status = result;
  if (result != check_result::Outdated && result != check_result::Passed) return result;

  const CheckResult end = check_fix.EndCheck();
  if (end != check_result::Passed) return end;
  return result;
}

CheckResult RunItemCheck(CheckItem& item, bool stop) {
  CheckResult answer = check_result::Passed;
  bool outdated = false;
  for (ConfigEntry& entry : item.detect) {
    ICheckFix* check_fix = GetCheckFix(entry.GetAttribute("dtype"));
    if (check_fix == nullptr) return check_result::NoSuchType;

    const CheckResult outcome = CheckDetectEntry(*check_fix, entry);
    if (outcome == check_result::Outdated) {
      outdated = true;
    } else if (outcome != check_result::Passed) {
      answer = outcome;
      if (stop) break;
    }
  }
  if (answer != check_result::Passed) return answer;
  return outdated ? check_result::Outdated : check_result::Passed;
}

CheckResult CheckItemForThisSystem(CheckItem& item) {
  if (System::IsRunningUnderWow64()) return RunItemCheck(item, false);

  CheckItem for_this_system;
  for (const ConfigEntry& entry : item.detect) {
    if (entry.GetAttribute("bit") != "64") for_this_system.detect.push_back(entry);
  }
  return RunItemCheck(for_this_system, false);
}

}  // namespace Zerapet::Assistant
