// Registry checks (type "registry"): single values that the bank's web
// banking needs, checked and set; and the shared ways in which entries
// reach the registry.
#pragma once

#include "engine/check_fix.h"
#include "platform/registry/registry.h"

namespace Zerapet::Assistant {

// Whether the entry sees the 64-bit registry view: only when the program
// runs under WOW64 and the entry's "bit" is "64". The emulated file system
// maps paths without System32 redirection, so there is no file-system
// redirection to switch off around such an entry.
bool UseEntryView(const ConfigEntry& entry);

// Opens the key that the entry's text names ("HKLM\...", "HKEY_CURRENT_USER\...",
// "HKCR\...", any case; any other root means HKEY_CURRENT_USER) for reading
// and writing, in the entry's view; when that fails and `create` is set,
// creates it. An invalid key when it cannot be had, or when the text has no
// backslash.
Platform::RegistryKey OpenEntryKey(const ConfigEntry& entry, bool create);

class CheckFixRegistry : public ICheckFix {
 public:
  // -2 while the policy value "Disableregistrytools" forbids the registry
  // tools; 2 otherwise.
  CheckResult BeginCheck() override;
  // 2 with "value" as required; -2 otherwise, or when the key cannot be
  // opened.
  CheckResult Check(ConfigEntry& entry) override;
  // Removes the policy value; -2 only when that fails.
  CheckResult BeginFix() override;
  // Writes the value "value" asks for; -2 for a value whose kind cannot be
  // fixed or that cannot be read or written.
  CheckResult Fix(ConfigEntry& entry) override;
};

}  // namespace Zerapet::Assistant
