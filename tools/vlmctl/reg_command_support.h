// Shared parts of vlmctl reg: reg.exe's switches, key arguments, messages
// and the way it shows values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"
#include "tools/vlmctl/vlmctl_context.h"

namespace Zerapet::Vlmctl::reg {

inline constexpr std::string_view kSuccess = "The operation completed successfully.\n";
inline constexpr std::string_view kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.\n";
inline constexpr std::string_view kCancelled = "The operation was canceled by the user.\n";

// Exit statuses, as reg.exe answers them.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

std::string Lower(std::string_view text);
std::u16string LowerAscii(std::u16string_view text);

// "REG_SZ" and the others, both ways.
std::string_view TypeToName(Platform::RegType type);
std::optional<Platform::RegType> TypeFromName(std::string_view name);

// The data column of reg query, and a whole value line.
std::string DisplayData(const Platform::RegistryValue& value);
std::string ValueLine(std::u16string_view name, const Platform::RegistryValue& value);

struct Switches {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // switch (lower case, without '/') -> argument
  std::set<std::string> flags;
  std::uint32_t view = Platform::reg_access::kWow64_64Key;

  bool Has(const std::string& name) const {
    return flags.count(name) != 0 || values.count(name) != 0;
  }
  const std::string* Value(const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
  }
};

struct SwitchRules {
  std::set<std::string> with_argument;
  std::set<std::string> flags;
};

// Splits the arguments into positional ones, switches with an argument and
// flags; /reg:32 and /reg:64 choose the view. Null on a repeated switch or a
// switch lacking its argument.
std::optional<Switches> ParseSwitches(Arguments args, const SwitchRules& rules);

// A key argument: "HKLM\Software\X" (long or short root name).
struct KeyPath {
  Platform::RegistryRoot root = Platform::RegistryRoot::kLocalMachine;
  std::u16string subkey;
  std::string display;  // "HKEY_LOCAL_MACHINE\Software\X", as reg.exe prints it
};

std::optional<KeyPath> ParseKeyPath(std::string_view text);

// Print reg.exe's error messages; each answers kExitFailure.
int InvalidSyntax(Context& context, std::string_view operation);
int InvalidKey(Context& context, std::string_view operation);
int ReportError(Context& context, Win32Error error);

// Asks a Yes/No question on standard input; no answer counts as No.
bool Confirm(Context& context, const std::string& question);

// The operations.
int RunQuery(Context& context, Arguments args);
int RunAdd(Context& context, Arguments args);
int RunDelete(Context& context, Arguments args);
int RunImport(Context& context, Arguments args);
int RunExport(Context& context, Arguments args);

}  // namespace Zerapet::Vlmctl::reg
