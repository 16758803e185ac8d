// The per-user settings of the application: values under
// HKEY_CURRENT_USER\Software\Zerapet\<application name>\<section> in the
// current environment's registry. Integers are REG_DWORD, strings REG_SZ.
// Reads that fail answer the default; writes that fail are ignored. Each
// operation is one registry operation and takes no lock of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Zerapet::App {

// The one section the application uses.
inline constexpr std::u16string_view kSettingsSection = u"Settings";
inline constexpr std::u16string_view kDefaultApplicationName = u"VlmAssistant";

class SettingsStore {
 public:
  explicit SettingsStore(std::u16string application_name = std::u16string(kDefaultApplicationName));

  // The value's first 4 bytes as an integer; the default when the value is
  // missing or its data is longer than 4 bytes.
  std::int32_t ReadInteger(std::u16string_view section, std::u16string_view name,
                           std::int32_t default_value) const;
  void WriteInteger(std::u16string_view section, std::u16string_view name,
                    std::int32_t value) const;
  // The value's data as text, up to its first null character; the default
  // when the value is missing.
  std::u16string ReadString(std::u16string_view section, std::u16string_view name,
                            std::u16string_view default_value) const;
  void WriteString(std::u16string_view section, std::u16string_view name,
                   std::u16string_view value) const;

  // "Software\Zerapet\<application name>\<section>", relative to
  // HKEY_CURRENT_USER.
  std::u16string SectionKeyPath(std::u16string_view section) const;

 private:
  std::u16string application_name_;
};

}  // namespace Zerapet::App
