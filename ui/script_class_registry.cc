#include "ui/script_class_registry.h"

#include <cstddef>

#include "common/utf16_bytes.h"
#include "platform/current_environment.h"

namespace Zerapet::UI {
namespace {

constexpr std::size_t kClassIdLength = 38;  // {8-4-4-4-12}

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

char16_t ToUpperAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

}  // namespace

std::optional<std::u16string> CanonicalClassId(std::u16string_view text) {
  if (text.size() != kClassIdLength || text.front() != u'{' || text.back() != u'}') {
    return std::nullopt;
  }
  std::u16string canonical(text);
  for (std::size_t i = 1; i + 1 < canonical.size(); ++i) {
    const bool dash_position = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash_position ? canonical[i] != u'-' : !IsHexDigit(canonical[i])) return std::nullopt;
    canonical[i] = ToUpperAscii(canonical[i]);
  }
  return canonical;
}

std::optional<std::u16string> ClassIdFromProgId(std::u16string_view prog_id) {
  if (prog_id.empty()) return std::nullopt;
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return std::nullopt;
  std::u16string subkey(prog_id);
  subkey += u"\\CLSID";
  Platform::RegistryKey key;
  if (root->registry().OpenKey(Platform::RegistryRoot::kClassesRoot, subkey,
                               Platform::reg_access::kRead, key) != Win32Error::kSuccess) {
    return std::nullopt;
  }
  Platform::RegistryValue value;
  if (key.GetValue(u"", value) != Win32Error::kSuccess ||
      (value.type != Platform::RegType::kSz && value.type != Platform::RegType::kExpandSz)) {
    return std::nullopt;
  }
  return CanonicalClassId(Utf16FromLeBytes(value.data));
}

ScriptClassRegistry& ScriptClassRegistry::Instance() {
  static ScriptClassRegistry registry;
  return registry;
}

bool ScriptClassRegistry::Register(std::u16string_view clsid, ScriptObjectFactory factory) {
  const auto canonical = CanonicalClassId(clsid);
  if (!canonical || !factory) return false;
  std::lock_guard lock(mutex_);
  factories_[*canonical] = std::move(factory);
  return true;
}

void ScriptClassRegistry::Unregister(std::u16string_view clsid) {
  const auto canonical = CanonicalClassId(clsid);
  if (!canonical) return;
  std::lock_guard lock(mutex_);
  factories_.erase(*canonical);
}

ScriptObjectRef ScriptClassRegistry::Create(std::u16string_view name) const {
  const auto clsid =
      (!name.empty() && name.front() == u'{') ? CanonicalClassId(name) : ClassIdFromProgId(name);
  if (!clsid) return nullptr;
  ScriptObjectFactory factory;
  {
    std::lock_guard lock(mutex_);
    const auto found = factories_.find(*clsid);
    if (found == factories_.end()) return nullptr;
    factory = found->second;
  }
  return factory();
}

}  // namespace Zerapet::UI
