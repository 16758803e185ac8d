// RegistryKey: a handle that forwards every operation to its registry.
#include <utility>

#include "platform/registry/registry.h"
#include "platform/registry/registry_impl.h"

namespace Zerapet::Platform {
namespace {

RegistryImpl* ImplOf(Registry* registry) { return static_cast<RegistryImpl*>(registry); }

}  // namespace

RegistryKey::RegistryKey(RegistryKey&& other) noexcept { *this = std::move(other); }

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this == &other) return *this;
  registry_ = std::exchange(other.registry_, nullptr);
  key_id_ = std::exchange(other.key_id_, 0);
  fallback_key_id_ = std::exchange(other.fallback_key_id_, -1);
  logical_path_ = std::move(other.logical_path_);
  other.logical_path_.clear();
  root_ = other.root_;
  access_ = std::exchange(other.access_, 0);
  view_32bit_ = std::exchange(other.view_32bit_, false);
  return *this;
}

RegistryKey::~RegistryKey() = default;

void RegistryKey::Close() {
  registry_ = nullptr;
  key_id_ = 0;
  fallback_key_id_ = -1;
  logical_path_.clear();
  access_ = 0;
  view_32bit_ = false;
}

std::u16string RegistryKey::path() const {
  return registry_ == nullptr ? std::u16string() : ImplOf(registry_)->KeyPath(*this);
}

Win32Error RegistryKey::QueryValue(std::u16string_view name, RegType* type, std::uint8_t* data,
                                   std::uint32_t* size) const {
  if (registry_ == nullptr) return Win32Error::kInvalidHandle;
  return ImplOf(registry_)->QueryValue(*this, name, type, data, size);
}

Win32Error RegistryKey::GetValue(std::u16string_view name, RegistryValue& out) const {
  if (registry_ == nullptr) return Win32Error::kInvalidHandle;
  return ImplOf(registry_)->GetValue(*this, name, out);
}

Win32Error RegistryKey::SetValue(std::u16string_view name, RegType type,
                                 std::span<const std::uint8_t> data) {
  if (registry_ == nullptr) return Win32Error::kInvalidHandle;
  return ImplOf(registry_)->SetValue(*this, name, type, data);
}

Win32Error RegistryKey::SetString(std::u16string_view name, std::u16string_view text,
                                  RegType type) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve((text.size() + 1) * 2);
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFFu));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return SetValue(name, type, bytes);
}

Win32Error RegistryKey::SetDword(std::u16string_view name, std::uint32_t value) {
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(value & 0xFFu), static_cast<std::uint8_t>((value >> 8) & 0xFFu),
      static_cast<std::uint8_t>((value >> 16) & 0xFFu), static_cast<std::uint8_t>(value >> 24)};
  return SetValue(name, RegType::kDword, bytes);
}

Win32Error RegistryKey::DeleteValue(std::u16string_view name) {
  if (registry_ == nullptr) return Win32Error::kInvalidHandle;
  return ImplOf(registry_)->DeleteValue(*this, name);
}

Win32Error RegistryKey::EnumKey(std::uint32_t index, std::u16string& name) const {
  if (registry_ == nullptr) return Win32Error::kInvalidHandle;
  return ImplOf(registry_)->EnumKey(*this, index, name);
}

Win32Error RegistryKey::EnumKey(std::uint32_t index, char16_t* name,
                                std::uint32_t* name_chars) const {
  if (registry_ == nullptr) return Win32Error::kInvalidHandle;
  if (name == nullptr || name_chars == nullptr) return Win32Error::kInvalidParameter;
  std::u16string found;
  if (const auto result = EnumKey(index, found); result != Win32Error::kSuccess) return result;
  if (found.size() + 1 > *name_chars) return Win32Error::kMoreData;
  std::copy(found.begin(), found.end(), name);
  name[found.size()] = u'\0';
  *name_chars = static_cast<std::uint32_t>(found.size());
  return Win32Error::kSuccess;
}

Win32Error RegistryKey::EnumValue(std::uint32_t index, std::u16string& name,
                                  RegistryValue* value) const {
  if (registry_ == nullptr) return Win32Error::kInvalidHandle;
  return ImplOf(registry_)->EnumValue(*this, index, name, value);
}

Win32Error RegistryKey::QueryInfo(RegistryKeyInfo& info) const {
  if (registry_ == nullptr) return Win32Error::kInvalidHandle;
  return ImplOf(registry_)->QueryInfo(*this, info);
}

Win32Error RegistryKey::DeleteSubKey(std::u16string_view subkey, std::uint32_t access) {
  if (registry_ == nullptr) return Win32Error::kInvalidHandle;
  return ImplOf(registry_)->DeleteSubKey(*this, subkey, access);
}

Win32Error RegistryKey::DeleteTree(std::u16string_view subkey) {
  if (registry_ == nullptr) return Win32Error::kInvalidHandle;
  return ImplOf(registry_)->DeleteTree(*this, subkey);
}

}  // namespace Zerapet::Platform
