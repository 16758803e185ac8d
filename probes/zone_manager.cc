/*
 * Reads and writes the attributes of a security zone in the emulated registry and applies a
 * security template to a zone. Reads merge the user's key with the machine's value by value, while
 * writes go to the user's key alone, so a value written here hides the machine's from then on.
 * TemplatePolicyName ties a numeric level to the key the template's values are copied from.
 * Registry handles are local to each call, and no state is kept between calls.
 */
#include "probes/zone_manager.h"

#include <string>
#include <vector>

#include "probes/internet_settings_registry.h"

namespace Zerapet::System {
namespace {

namespace isr = internet_settings_registry;
using Platform::RegistryKey;
using Platform::RegistryRoot;
using Platform::RegistryValue;

// Zone 3 gives kZonesKey followed by "\3"; the digits are ASCII, so widening them one by one is
// exact.
std::u16string ZoneSubkey(std::uint32_t zone) {
  std::u16string path(isr::kZonesKey);
  path += u'\\';
  for (const char c : std::to_string(zone)) path += static_cast<char16_t>(c);
  return path;
}

}  // namespace

std::u16string_view TemplatePolicyName(std::uint32_t template_level) {
  switch (template_level) {
    case url_template::kLow:
      return u"Low";
    case url_template::kMediumLow:
      return u"MedLow";
    case url_template::kMedium:
      return u"Medium";
    case url_template::kMediumHigh:
      return u"MedHigh";
    case url_template::kHigh:
      return u"High";
    // kCustom ends here too: a custom level has no template, and CopyTemplatePoliciesToZone takes
    // the empty name as its sign to refuse.
    default:
      return {};
  }
}

HResult GetZoneAttributes(std::uint32_t zone, ZoneAttributes& out) {
  if (isr::CurrentRegistry() == nullptr) return hresult::kFail;
  RegistryKey user;
  RegistryKey machine;
  const std::u16string subkey = ZoneSubkey(zone);
  const bool has_user =
      isr::OpenKey(RegistryRoot::kCurrentUser, subkey, user) == Win32Error::kSuccess;
  const bool has_machine =
      isr::OpenKey(RegistryRoot::kLocalMachine, subkey, machine) == Win32Error::kSuccess;
  // Refused before `out` is touched, so the caller's record keeps its values on failure.
  if (!has_user && !has_machine) return hresult::kInvalidArg;
  // Each value from the user's zone, else from the machine's (a .reg file
  // that sets only the user's CurrentLevel keeps the machine's other values).
  auto read = [&](std::u16string_view name) {
    if (has_user) {
      if (const auto value = isr::ReadDword(user, name)) return *value;
    }
    return has_machine ? isr::ReadDword(machine, name).value_or(0) : 0;
  };
  out.current_level = read(u"CurrentLevel");
  out.recommended_level = read(u"RecommendedLevel");
  out.min_level = read(u"MinLevel");
  out.flags = read(u"Flags");
  return hresult::kOk;
}

HResult SetZoneAttributes(std::uint32_t zone, const ZoneAttributes& attributes) {
  RegistryKey key;
  Win32Error status = isr::CreateUserKey(ZoneSubkey(zone), key);
  // Taken out before the loop, which would otherwise pass it on as a translated Win32 error.
  if (status == Win32Error::kInvalidHandle) return hresult::kFail;
  for (const auto& [name, value] :
       {std::pair{u"CurrentLevel", attributes.current_level},
        std::pair{u"RecommendedLevel", attributes.recommended_level},
        std::pair{u"MinLevel", attributes.min_level}, std::pair{u"Flags", attributes.flags}}) {
    // Also catches a failed CreateUserKey, so nothing is written through a key that did not open.
    if (status != Win32Error::kSuccess) break;
    status = key.SetDword(name, value);
  }
  return HResultFromWin32(static_cast<std::uint32_t>(status));
}

HResult CopyTemplatePoliciesToZone(std::uint32_t template_level, std::uint32_t zone) {
  const std::u16string_view name = TemplatePolicyName(template_level);
  if (name.empty()) return hresult::kInvalidArg;
  Platform::Registry* registry = isr::CurrentRegistry();
  if (registry == nullptr) return hresult::kFail;
  RegistryKey policies;
  Win32Error status = isr::OpenKey(
      RegistryRoot::kLocalMachine,
      std::u16string(isr::kTemplatePoliciesKey) + u"\\" + std::u16string(name), policies);
  if (status != Win32Error::kSuccess) return HResultFromWin32(static_cast<std::uint32_t>(status));

  // Every URL action of the template changes together or not at all.
  status = registry->RunInTransaction([&] {
    RegistryKey zone_key;
    Win32Error result = isr::CreateUserKey(ZoneSubkey(zone), zone_key);
    for (std::uint32_t index = 0; result == Win32Error::kSuccess; ++index) {
      std::u16string value_name;
      RegistryValue value;
      const Win32Error enumerated = policies.EnumValue(index, value_name, &value);
      // The normal end of the list: `result` is still kSuccess here, so the callback reports
      // success. Any other enumeration error goes into `result` and ends the loop.
      if (enumerated == Win32Error::kNoMoreItems) break;
      result = enumerated;
      if (result == Win32Error::kSuccess) {
        result = zone_key.SetValue(value_name, value.type, value.data);
      }
    }
    return result;
  });
  return HResultFromWin32(static_cast<std::uint32_t>(status));
}

}  // namespace Zerapet::System
