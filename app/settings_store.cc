#include "app/settings_store.h"

#include <array>
#include <utility>
#include <vector>

#include "platform/current_environment.h"
#include "platform/registry/registry.h"

namespace Zerapet::App {
namespace {

constexpr std::u16string_view kMakerKeyPath = u"Software\\Zerapet\\";

// Opens the section key, creating it and the application key when missing
// (reads create them too). An invalid key when there is no registry.
Platform::RegistryKey OpenSectionKey(const std::u16string& path) {
  Platform::RegistryKey key;
  Platform::EnvironmentRoot* environment = Platform::CurrentEnvironment();
  if (environment == nullptr) return key;
  environment->registry().CreateKey(Platform::RegistryRoot::kCurrentUser, path,
                                    Platform::reg_access::kRead | Platform::reg_access::kWrite,
                                    key);
  return key;
}

// UTF-16LE bytes to text, up to the first null character; an odd last byte
// is dropped.
std::u16string TextOfData(const std::vector<std::uint8_t>& data) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == u'\0') break;
    text.push_back(unit);
  }
  return text;
}

}  // namespace

SettingsStore::SettingsStore(std::u16string application_name)
    : application_name_(std::move(application_name)) {}

std::u16string SettingsStore::SectionKeyPath(std::u16string_view section) const {
  std::u16string path(kMakerKeyPath);
  path += application_name_;
  path += u'\\';
  path += section;
  return path;
}

std::int32_t SettingsStore::ReadInteger(std::u16string_view section, std::u16string_view name,
                                        std::int32_t default_value) const {
  const Platform::RegistryKey key = OpenSectionKey(SectionKeyPath(section));
  // A value shorter than 4 bytes fills the low bytes; the rest stay zero.
  std::array<std::uint8_t, 4> buffer = {};
  auto size = static_cast<std::uint32_t>(buffer.size());
  if (key.QueryValue(name, nullptr, buffer.data(), &size) != Win32Error::kSuccess) {
    return default_value;
  }
  const std::uint32_t value =
      static_cast<std::uint32_t>(buffer[0]) | (static_cast<std::uint32_t>(buffer[1]) << 8) |
      (static_cast<std::uint32_t>(buffer[2]) << 16) | (static_cast<std::uint32_t>(buffer[3]) << 24);
  return static_cast<std::int32_t>(value);
}

void SettingsStore::WriteInteger(std::u16string_view section, std::u16string_view name,
                                 std::int32_t value) const {
  Platform::RegistryKey key = OpenSectionKey(SectionKeyPath(section));
  key.SetDword(name, static_cast<std::uint32_t>(value));
}

std::u16string SettingsStore::ReadString(std::u16string_view section, std::u16string_view name,
                                         std::u16string_view default_value) const {
  const Platform::RegistryKey key = OpenSectionKey(SectionKeyPath(section));
  std::uint32_t size = 0;
  if (key.QueryValue(name, nullptr, nullptr, &size) != Win32Error::kSuccess) {
    return std::u16string(default_value);
  }
  std::vector<std::uint8_t> data(size);
  if (key.QueryValue(name, nullptr, data.data(), &size) != Win32Error::kSuccess) {
    return std::u16string(default_value);
  }
  data.resize(size);
  return TextOfData(data);
}

void SettingsStore::WriteString(std::u16string_view section, std::u16string_view name,
                                std::u16string_view value) const {
  Platform::RegistryKey key = OpenSectionKey(SectionKeyPath(section));
  key.SetString(name, value);
}

}  // namespace Zerapet::App
