#include "platform/machine_settings_file.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace Zerapet::Platform {
namespace {

constexpr int kSettingsFormat = 1;

}  // namespace

SettingsParse ParseMachineSettings(std::string_view text, MachineSettings& settings) {
  const auto json = nlohmann::json::parse(text, nullptr, false);
  try {
    if (json.is_discarded() || !json.is_object() || json.value("format", 0) != kSettingsFormat) {
      return SettingsParse::kDamaged;
    }
    settings.profile = json.value("profile", "");
    settings.machine_is_64bit = json.value("machine_is_64bit", true);
    settings.process_is_32bit = json.value("process_is_32bit", true);
    settings.user_name = json.value("user_name", "user");
    settings.user_sid = json.value("user_sid", "");
  } catch (const std::exception&) {  // a member of the wrong kind
    return SettingsParse::kDamaged;
  }
  if (settings.user_sid.empty() || settings.profile.empty()) return SettingsParse::kIncomplete;
  return SettingsParse::kOk;
}

std::string FormatMachineSettings(const MachineSettings& settings) {
  const nlohmann::json json = {
      {"format", kSettingsFormat},
      {"profile", settings.profile},
      {"machine_is_64bit", settings.machine_is_64bit},
      {"process_is_32bit", settings.process_is_32bit},
      {"user_name", settings.user_name},
      {"user_sid", settings.user_sid},
  };
  // Text that is not UTF-8 is written with replacement characters rather
  // than failing.
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace Zerapet::Platform
