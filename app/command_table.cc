#include "app/command_table.h"

#include <algorithm>

namespace Zerapet::App {
namespace {

struct NamedCommand {
  std::u16string_view name;
  std::int32_t id;
};

constexpr NamedCommand kCommands[] = {
    {u"get_config", command_id::kGetConfig},
    {u"save_settings", command_id::kSaveSettings},
    {u"load_settings", command_id::kLoadSettings},
    {u"messagebox", command_id::kMessageBox},
    {u"open_ie", command_id::kOpenIe},
    {u"get_data", command_id::kGetData},
    {u"is_key_connect", command_id::kIsKeyConnect},
    {u"do_check", command_id::kDoCheck},
    {u"do_fix", command_id::kDoFix},
    {u"do_install", command_id::kDoInstall},
    {u"get_version", command_id::kGetVersion},
    {u"debug_print", command_id::kDebugPrint},
    {u"delay_ms", command_id::kDelayMs},
    {u"call_js", command_id::kCallJs},
    {u"do_extra_startup", command_id::kDoExtraStartup},
    {u"check_update", command_id::kCheckUpdate},
    {u"update_key_info", command_id::kUpdateKeyInfo},
    {u"log", command_id::kLog},
    {u"shut_down", command_id::kShutDown},
    {u"minimize", command_id::kMinimize},
    {u"is_specific_key_connect", command_id::kIsSpecificKeyConnect},
    {u"open_log", command_id::kOpenLog},
    {u"is_config_loaded", command_id::kIsConfigLoaded},
    {u"get_public_ip", command_id::kGetPublicIp},
    {u"open_security_center", command_id::kOpenSecurityCenter},
    {u"open_firewall", command_id::kOpenFirewall},
    {u"get_ie_security_level", command_id::kGetIeSecurityLevel},
    {u"reset_ie_security_level", command_id::kResetIeSecurityLevel},
    {u"check_ie_home_page", command_id::kCheckIeHomePage},
    {u"get_pc_user", command_id::kGetPcUser},
    {u"get_pc_ip", command_id::kGetPcIp},
    {u"get_pc_mask", command_id::kGetPcMask},
    {u"get_qz_endtime", command_id::kGetQzEndTime},
    {u"get_lg_endtime", command_id::kGetLgEndTime},
};

}  // namespace

CommandTable::CommandTable() {
  for (const NamedCommand& command : kCommands) {
    entries_.emplace(std::u16string(command.name), command.id);
    ids_.push_back(command.id);
  }
  std::sort(ids_.begin(), ids_.end());
}

std::int32_t CommandTable::Find(std::u16string_view name) const {
  const auto found = entries_.find(name);
  return found == entries_.end() ? command_id::kNone : found->second;
}

bool CommandTable::HasId(std::int32_t id) const {
  return std::binary_search(ids_.begin(), ids_.end(), id);
}

std::vector<std::pair<std::int32_t, std::u16string>> CommandTable::ById() const {
  std::vector<std::pair<std::int32_t, std::u16string>> listing;
  listing.reserve(entries_.size());
  for (const auto& [name, id] : entries_) listing.emplace_back(id, name);
  std::sort(listing.begin(), listing.end());
  return listing;
}

}  // namespace Zerapet::App
