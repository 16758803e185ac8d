// The machine profiles a new environment root is made from (data compiled
// into the program from platform/profiles/).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace Zerapet::Platform {

inline constexpr std::string_view kDefaultMachineProfile = "win7-sp1-x64";

struct MachineProfileInfo {
  std::string name;
  std::string description;
};

// The profiles a root can be made from, default first.
std::vector<MachineProfileInfo> ListMachineProfiles();

// Who the emulated machine's user is; substituted into the profile's texts.
struct ProfileIdentity {
  std::string user_name;
  std::string user_sid;
  std::string computer_name;
};

struct ProfileArchitecture {
  bool machine_is_64bit = true;
  bool process_is_32bit = true;
};

// Reads a profile's architecture. False with `error` when it is unknown or
// damaged.
bool ReadProfileArchitecture(std::string_view profile, ProfileArchitecture& out,
                             std::string* error);

// Writes the profile's folders, files and registry values into a root whose
// drive folders are under `root` and whose registry is `registry` (all
// registry values in one transaction).
bool ApplyMachineProfile(std::string_view profile, const ProfileIdentity& identity,
                         const std::filesystem::path& root, Registry& registry, std::string* error);

}  // namespace Zerapet::Platform
