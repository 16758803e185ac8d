#include "engine/check_fix_registry.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/hex.h"
#include "common/utf.h"
#include "engine/attribute_map.h"
#include "engine/check_fix_values.h"
#include "engine/registry_value_reads.h"
#include "platform/current_environment.h"
#include "probes/wow64.h"

namespace Zerapet::Assistant {
namespace {

using Platform::RegistryKey;
using Platform::RegistryRoot;
using Platform::RegType;
namespace reg_access = Platform::reg_access;

constexpr std::u16string_view kSystemPolicyKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
constexpr std::u16string_view kDisableRegistryTools = u"Disableregistrytools";
constexpr std::size_t kMaxStringChars = 512;  // terminator included
constexpr std::size_t kMaxDataBytes = 4096;

RegistryRoot EntryRoot(std::string_view name) {
  const std::string lower = LowerAscii(name);
  if (lower == "hklm" || lower == "hkey_local_machine") return RegistryRoot::kLocalMachine;
  if (lower == "hkcr" || lower == "hkey_classes_root") return RegistryRoot::kClassesRoot;
  return RegistryRoot::kCurrentUser;
}

// Opens the policy key of the current user; invalid when it is missing.
RegistryKey OpenSystemPolicyKey() {
  RegistryKey key;
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return key;
  root->registry().OpenKey(RegistryRoot::kCurrentUser, kSystemPolicyKey,
                           reg_access::kRead | reg_access::kCreateSubKey | reg_access::kSetValue,
                           key);
  return key;
}

bool RegistryToolsDisabled(const RegistryKey& policy_key) {
  RegType type = RegType::kNone;
  std::uint32_t value = 0;
  return policy_key.valid() &&
         ReadDwordValue(policy_key, kDisableRegistryTools, type, value) == ValueRead::kPresent &&
         type == RegType::kDword && value != 0;
}

CheckResult ResultOfWrite(Win32Error error) {
  return error == Win32Error::kSuccess ? check_result::Passed : check_result::Failed;
}

std::array<std::uint8_t, 4> DwordBytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// The "mask" attribute: all 32 bits when absent.
std::uint32_t EntryMask(const ConfigEntry& entry) {
  const std::string& mask = entry.GetAttribute("mask");
  return mask.empty() ? 0xFFFFFFFFu : ParseDecimal32(mask);
}

// Stored REG_BINARY data matches when it is a prefix of the wanted bytes.
bool BinaryMatches(const std::vector<std::uint8_t>& stored,
                   const std::vector<std::uint8_t>& wanted) {
  return wanted.size() >= stored.size() && std::equal(stored.begin(), stored.end(), wanted.begin());
}

CheckResult CheckDword(const RegistryKey& key, std::u16string_view name, const ConfigEntry& entry) {
  RegType type = RegType::kNone;
  std::uint32_t stored = 0;
  const std::uint32_t mask = EntryMask(entry);
  const std::uint32_t wanted = ParseDecimal32(entry.GetAttribute("value"));
  const bool passes = ReadDwordValue(key, name, type, stored) == ValueRead::kPresent &&
                      type == RegType::kDword && (stored & mask) == (wanted & mask);
  return passes ? check_result::Passed : check_result::Failed;
}

CheckResult FixDword(RegistryKey& key, std::u16string_view name, const ConfigEntry& entry) {
  RegType type = RegType::kNone;
  std::uint32_t stored = 0;
  const std::uint32_t mask = EntryMask(entry);
  const std::uint32_t wanted = ParseDecimal32(entry.GetAttribute("value"));
  switch (ReadDwordValue(key, name, type, stored)) {
    case ValueRead::kPresent: {
      if (type != RegType::kDword) return check_result::Failed;
      if ((stored & mask) == (wanted & mask)) return check_result::Passed;
      const std::uint32_t merged = (wanted & mask) | (stored & ~mask);
      return ResultOfWrite(key.SetValue(name, RegType::kDword, DwordBytes(merged)));
    }
    case ValueRead::kMissing:
      return ResultOfWrite(key.SetValue(name, RegType::kDword, DwordBytes(wanted)));
    case ValueRead::kFailed:
      break;
  }
  return check_result::Failed;
}

CheckResult CheckString(const RegistryKey& key, std::u16string_view name,
                        const ConfigEntry& entry) {
  std::u16string stored;
  const bool passes = ReadStringValue(key, name, kMaxStringChars, stored) == ValueRead::kPresent &&
                      stored == Utf8ToUtf16(entry.GetAttribute("value"));
  return passes ? check_result::Passed : check_result::Failed;
}

CheckResult FixString(RegistryKey& key, std::u16string_view name, const ConfigEntry& entry) {
  const std::u16string wanted = Utf8ToUtf16(entry.GetAttribute("value"));
  std::u16string stored;
  switch (ReadStringValue(key, name, kMaxStringChars, stored)) {
    case ValueRead::kPresent:
      if (stored == wanted) return check_result::Passed;
      [[fallthrough]];
    case ValueRead::kMissing:
      return ResultOfWrite(key.SetString(name, wanted, RegType::kSz));
    case ValueRead::kFailed:
      break;
  }
  return check_result::Failed;
}

CheckResult CheckBinary(const RegistryKey& key, std::u16string_view name,
                        const ConfigEntry& entry) {
  const std::vector<std::uint8_t> wanted = HexDecode(entry.GetAttribute("value"));
  RegType type = RegType::kNone;
  std::vector<std::uint8_t> stored;
  const bool passes =
      ReadBytesValue(key, name, kMaxDataBytes, type, stored) == ValueRead::kPresent &&
      type == RegType::kBinary && BinaryMatches(stored, wanted);
  return passes ? check_result::Passed : check_result::Failed;
}

CheckResult FixBinary(RegistryKey& key, std::u16string_view name, const ConfigEntry& entry) {
  const std::vector<std::uint8_t> wanted = HexDecode(entry.GetAttribute("value"));
  RegType type = RegType::kNone;
  std::vector<std::uint8_t> stored;
  switch (ReadBytesValue(key, name, kMaxDataBytes, type, stored)) {
    case ValueRead::kPresent:
      if (type != RegType::kBinary) return check_result::Failed;
      if (BinaryMatches(stored, wanted)) return check_result::Passed;
      [[fallthrough]];
    case ValueRead::kMissing:
      return ResultOfWrite(key.SetValue(name, RegType::kBinary, wanted));
    case ValueRead::kFailed:
      break;
  }
  return check_result::Failed;
}

CheckResult CheckExists(const RegistryKey& key, std::u16string_view name) {
  RegType type = RegType::kNone;
  std::vector<std::uint8_t> stored;
  return ReadBytesValue(key, name, kMaxDataBytes, type, stored) == ValueRead::kPresent
             ? check_result::Passed
             : check_result::Failed;
}

}  // namespace

bool UseEntryView(const ConfigEntry& entry) {
  return System::IsRunningUnderWow64() && entry.GetAttribute("bit") == "64";
}

EntryViewScope::EntryViewScope(const ConfigEntry& entry) : wide_(UseEntryView(entry)) {
  if (wide_) redirection_off_ = System::DisableFsRedirection();
}

EntryViewScope::~EntryViewScope() {
  if (redirection_off_) System::RevertFsRedirection();
}

RegistryKey OpenEntryKey(const ConfigEntry& entry, bool create) {
  RegistryKey key;
  const std::size_t separator = entry.text.find('\\');
  if (separator == std::string::npos) return key;
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return key;

  const RegistryRoot registry_root = EntryRoot(std::string_view(entry.text).substr(0, separator));
  const std::u16string subkey = Utf8ToUtf16(std::string_view(entry.text).substr(separator + 1));
  std::uint32_t access = reg_access::kRead | reg_access::kWrite;
  if (UseEntryView(entry)) access |= reg_access::kWow64_64Key;

  Platform::Registry& registry = root->registry();
  if (registry.OpenKey(registry_root, subkey, access, key) != Win32Error::kSuccess && create) {
    registry.CreateKey(registry_root, subkey, access, key);
  }
  return key;
}

CheckResult CheckFixRegistry::BeginCheck() {
  return RegistryToolsDisabled(OpenSystemPolicyKey()) ? check_result::Failed : check_result::Passed;
}

CheckResult CheckFixRegistry::BeginFix() {
  RegistryKey policy_key = OpenSystemPolicyKey();
  if (!RegistryToolsDisabled(policy_key)) return check_result::Passed;
  return policy_key.DeleteValue(kDisableRegistryTools) == Win32Error::kSuccess
             ? check_result::Passed
             : check_result::Failed;
}

CheckResult CheckFixRegistry::Check(ConfigEntry& entry) {
  const RegistryKey key = OpenEntryKey(entry, false);
  if (!key.valid()) return check_result::Failed;
  const std::u16string name = Utf8ToUtf16(entry.GetAttribute("name"));
  const std::string& type = entry.GetAttribute("type");
  if (type == "reg_dword") return CheckDword(key, name, entry);
  if (type == "reg_sz") return CheckString(key, name, entry);
  if (type == "reg_binary") return CheckBinary(key, name, entry);
  return CheckExists(key, name);
}

CheckResult CheckFixRegistry::Fix(ConfigEntry& entry) {
  RegistryKey key = OpenEntryKey(entry, true);
  if (!key.valid()) return check_result::Failed;
  const std::u16string name = Utf8ToUtf16(entry.GetAttribute("name"));
  const std::string& type = entry.GetAttribute("type");
  if (type == "reg_dword") return FixDword(key, name, entry);
  if (type == "reg_sz") return FixString(key, name, entry);
  if (type == "reg_binary") return FixBinary(key, name, entry);
  return check_result::Failed;  // existence cannot be fixed
}

}  // namespace Zerapet::Assistant
