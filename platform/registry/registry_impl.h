// The registry over its SQLite store: roots, WOW64 views, the merged
// HKEY_CLASSES_ROOT, handle checks and Windows' error answers. One mutex
// serialises every operation of the process; transactions keep processes apart.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/wow64_redirection.h"

namespace Zerapet::Platform {

class RegistryImpl final : public Registry {
 public:
  RegistryImpl(Options options, std::unique_ptr<registry_impl::RegistryStore> store);

  Win32Error OpenKey(RegistryRoot root, std::u16string_view subkey, std::uint32_t access,
                     RegistryKey& out) override;
  Win32Error OpenKey(const RegistryKey& parent, std::u16string_view subkey, std::uint32_t access,
                     RegistryKey& out) override;
  Win32Error CreateKey(RegistryRoot root, std::u16string_view subkey, std::uint32_t access,
                       RegistryKey& out, bool* created) override;
  Win32Error CreateKey(const RegistryKey& parent, std::u16string_view subkey, std::uint32_t access,
                       RegistryKey& out, bool* created) override;
  Win32Error GetUserOrMachineValue(std::u16string_view subkey, std::u16string_view value_name,
                                   RegistryValue& out) override;
  Win32Error RunInTransaction(const std::function<Win32Error()>& work) override;

  // The operations of RegistryKey; `key` is a handle of this registry.
  std::u16string KeyPath(const RegistryKey& key);
  Win32Error QueryValue(const RegistryKey& key, std::u16string_view name, RegType* type,
                        std::uint8_t* data, std::uint32_t* size);
  Win32Error GetValue(const RegistryKey& key, std::u16string_view name, RegistryValue& out);
  Win32Error SetValue(const RegistryKey& key, std::u16string_view name, RegType type,
                      std::span<const std::uint8_t> data);
  Win32Error DeleteValue(const RegistryKey& key, std::u16string_view name);
  Win32Error EnumKey(const RegistryKey& key, std::uint32_t index, std::u16string& name);
  Win32Error EnumValue(const RegistryKey& key, std::uint32_t index, std::u16string& name,
                       RegistryValue* value);
  Win32Error QueryInfo(const RegistryKey& key, RegistryKeyInfo& info);
  Win32Error DeleteSubKey(const RegistryKey& key, std::u16string_view subkey, std::uint32_t access);
  Win32Error DeleteTree(const RegistryKey& key, std::u16string_view subkey);

 private:
  // A physical key path: a hive and the components below it.
  struct Target {
    registry_impl::Hive hive;
    std::vector<std::u16string> path;
  };
  // Where a logical key lives: the key found and, for HKCR, the machine key
  // that a user key is merged with.
  struct Resolved {
    std::int64_t key = registry_impl::kNoKey;
    std::int64_t merged = registry_impl::kNoKey;
  };
  // What an open or create starts from.
  struct Request {
    RegistryRoot root;
    std::vector<std::u16string> logical;
    bool view_32bit;
  };

  template <typename Work>
  Win32Error Transact(Work&& work);
  Win32Error CheckHandle(const RegistryKey& key);
  Win32Error ChooseView(std::uint32_t access, bool inherited, bool& view_32bit) const;
  Win32Error MakeRequest(const RegistryKey& parent, std::u16string_view subkey,
                         std::uint32_t access, Request& request);
  std::vector<Target> Targets(const Request& request) const;
  // Follows `target` from its hive; `found` receives how many components exist.
  Win32Error Walk(const Target& target, std::int64_t& id, std::size_t& found);
  Win32Error WalkCreating(const Target& target, std::int64_t& id, bool& created);
  Win32Error Resolve(const Request& request, Resolved& resolved);
  // OpenKey (`create` false) and CreateKey.
  Win32Error OpenFromRoot(RegistryRoot root, std::u16string_view subkey, std::uint32_t access,
                          RegistryKey& out, bool* created, bool create);
  Win32Error OpenBelow(const RegistryKey& parent, std::u16string_view subkey, std::uint32_t access,
                       RegistryKey& out, bool* created, bool create);
  Win32Error OpenOrCreate(const Request& request, std::uint32_t access, bool create,
                          RegistryKey& out, bool* created);
  Win32Error ResolveForDelete(const RegistryKey& key, std::u16string_view subkey,
                              std::uint32_t access, std::int64_t& id);
  Win32Error CheckDeletable(std::int64_t id);

  std::recursive_mutex mutex_;
  std::unique_ptr<registry_impl::RegistryStore> store_;
};

}  // namespace Zerapet::Platform
