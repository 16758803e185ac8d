// Registry checks (type "registry"): single values that the bank's web
// banking needs, checked and set; and the shared ways in which entries
// reach the registry.
#pragma once

#include "engine/check_fix.h"
#include "platform/registry/registry.h"

namespace Zerapet::Assistant {

// Whether the entry sees the 64-bit view of the registry and the file
// system: only when the program runs under WOW64 and the entry's "bit" is
// "64".
bool UseEntryView(const ConfigEntry& entry);

// The entry's view for the duration of one operation: while it lives, a
// 64-bit entry (UseEntryView) has the WOW64 file-system redirection switched
// off on this thread, so that System32 is the real one and not SysWOW64; it
// is switched back on when the object goes.
class EntryViewScope {
 public:
  explicit EntryViewScope(const ConfigEntry& entry);
  ~EntryViewScope();
  EntryViewScope(const EntryViewScope&) = delete;
  EntryViewScope& operator=(const EntryViewScope&) = delete;

  // The entry sees the 64-bit view.
  bool wide() const { return wide_; }

 private:
  bool wide_;
  bool redirection_off_ = false;
};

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
