// machine.json, the file in which an environment root records its machine
// beside the registry: reading it from text and writing it as text.
#pragma once

#include <string>
#include <string_view>

#include "platform/environment_root.h"

namespace Zerapet::Platform {

enum class SettingsParse {
  kOk,
  kDamaged,     // not JSON, not an object, a member of the wrong kind, another format
  kIncomplete,  // the profile or the user's SID is missing
};

// Reads the settings from the file's text; `settings` is filled only in
// part unless the answer is kOk.
SettingsParse ParseMachineSettings(std::string_view text, MachineSettings& settings);

// The file's text for `settings` (what ParseMachineSettings reads back).
std::string FormatMachineSettings(const MachineSettings& settings);

}  // namespace Zerapet::Platform
