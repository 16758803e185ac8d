/*
 * Looks only at whether the class's key under HKLM can be opened; its values are not read, and any
 * failure to open it counts as unregistered.
 */
#include "probes/com_class_registration.h"

#include <string>

#include "probes/internet_settings_registry.h"

namespace Zerapet::System {

bool IsComClassRegistered(std::u16string_view clsid) {
  Platform::RegistryKey key;
  return internet_settings_registry::OpenKey(Platform::RegistryRoot::kLocalMachine,
                                             u"SOFTWARE\\Classes\\CLSID\\" + std::u16string(clsid),
                                             key) == Win32Error::kSuccess;
}

}  // namespace Zerapet::System
