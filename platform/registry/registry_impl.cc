#include "platform/registry/registry_impl.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "platform/registry/registry_names.h"

namespace Zerapet::Platform {

using registry_impl::Hive;
using registry_impl::kNoKey;

namespace {

constexpr std::uint32_t kViewFlags = reg_access::kWow64_64Key | reg_access::kWow64_32Key;
// Components of the Classes key itself in the two targets of HKEY_CLASSES_ROOT.
constexpr std::size_t kUserClassesDepth = 3;     // <SID>\Software\Classes
constexpr std::size_t kMachineClassesDepth = 2;  // SOFTWARE\Classes
// Deeper than any real key; stops a damaged parent chain from looping.
constexpr int kMaxParentChain = 4096;

std::vector<std::u16string> Prefixed(std::initializer_list<std::u16string_view> prefix,
                                     const std::vector<std::u16string>& path) {
  std::vector<std::u16string> full(prefix.begin(), prefix.end());
  full.insert(full.end(), path.begin(), path.end());
  return full;
}

}  // namespace

std::unique_ptr<Registry> Registry::Open(const std::filesystem::path& database,
                                         const Options& options, std::string* error) {
  const std::u16string_view sid = options.user_sid;
  if (sid.empty() || sid.size() > registry_impl::kMaxKeyNameLength ||
      sid.find(u'\\') != std::u16string_view::npos) {
    if (error != nullptr) *error = "the user SID is not a valid key name";
    return nullptr;
  }
  auto store = registry_impl::RegistryStore::Open(database, error);
  if (store == nullptr) return nullptr;
  return std::make_unique<RegistryImpl>(options, std::move(store));
}

RegistryImpl::RegistryImpl(Options options, std::unique_ptr<registry_impl::RegistryStore> store)
    : Registry(std::move(options)), store_(std::move(store)) {}

// ---- transactions and handles ----

template <typename Work>
Win32Error RegistryImpl::Transact(Work&& work) {
  std::lock_guard lock(mutex_);
  if (!store_->Begin()) return Win32Error::kRegistryIoFailed;
  Win32Error result = Win32Error::kInvalidFunction;
  try {
    result = work();
  } catch (...) {
    result = Win32Error::kInvalidFunction;  // no exception leaves the registry
  }
  const bool ended = store_->End(result == Win32Error::kSuccess);
  if (result == Win32Error::kSuccess && !ended) return Win32Error::kRegistryIoFailed;
  return result;
}

Win32Error RegistryImpl::RunInTransaction(const std::function<Win32Error()>& work) {
  return Transact([&] { return work(); });
}

Win32Error RegistryImpl::CheckHandle(const RegistryKey& key) {
  if (key.registry_ != this) return Win32Error::kInvalidHandle;
  const Win32Error exists = store_->KeyExists(key.key_id_);
  return exists == Win32Error::kFileNotFound ? Win32Error::kKeyDeleted : exists;
}

Win32Error RegistryImpl::ChooseView(std::uint32_t access, bool inherited, bool& view_32bit) const {
  view_32bit = false;
  if (!options().machine_is_64bit) return Win32Error::kSuccess;  // one view, flags ignored
  if ((access & kViewFlags) == kViewFlags) return Win32Error::kInvalidParameter;
  if ((access & reg_access::kWow64_64Key) != 0) return Win32Error::kSuccess;
  view_32bit = (access & reg_access::kWow64_32Key) != 0 || inherited;
  return Win32Error::kSuccess;
}

Win32Error RegistryImpl::MakeRequest(const RegistryKey& parent, std::u16string_view subkey,
                                     std::uint32_t access, Request& request) {
  if (const auto valid = CheckHandle(parent); valid != Win32Error::kSuccess) return valid;
  std::vector<std::u16string> below;
  if (const auto split = registry_impl::SplitSubkeyPath(subkey, below);
      split != Win32Error::kSuccess) {
    return split;
  }
  request.root = parent.root_;
  registry_impl::SplitSubkeyPath(parent.logical_path_, request.logical);
  request.logical.insert(request.logical.end(), below.begin(), below.end());
  return ChooseView(access, parent.view_32bit_, request.view_32bit);
}

// ---- where keys live ----

std::vector<RegistryImpl::Target> RegistryImpl::Targets(const Request& request) const {
  const std::u16string_view sid = options().user_sid;
  std::vector<Target> targets;
  switch (request.root) {
    case RegistryRoot::kLocalMachine:
      targets.push_back({Hive::kLocalMachine, request.logical});
      break;
    case RegistryRoot::kUsers:
      targets.push_back({Hive::kUsers, request.logical});
      break;
    case RegistryRoot::kCurrentUser:
      targets.push_back({Hive::kUsers, Prefixed({sid}, request.logical)});
      break;
    case RegistryRoot::kCurrentConfig:
      targets.push_back({Hive::kLocalMachine, Prefixed({u"SYSTEM", u"CurrentControlSet",
                                                        u"Hardware Profiles", u"Current"},
                                                       request.logical)});
      break;
    case RegistryRoot::kClassesRoot:
      targets.push_back({Hive::kUsers, Prefixed({sid, u"Software", u"Classes"}, request.logical)});
      targets.push_back(
          {Hive::kLocalMachine, Prefixed({u"SOFTWARE", u"Classes"}, request.logical)});
      break;
  }
  if (request.view_32bit) {
    for (auto& target : targets) registry_impl::RedirectTo32BitView(target.hive, target.path);
  }
  return targets;
}

Win32Error RegistryImpl::Walk(const Target& target, std::int64_t& id, std::size_t& found) {
  id = target.hive == Hive::kLocalMachine ? registry_impl::kMachineHiveId
                                          : registry_impl::kUsersHiveId;
  found = 0;
  for (const auto& component : target.path) {
    std::int64_t child = kNoKey;
    if (const auto step = store_->FindSubkey(id, component, child); step != Win32Error::kSuccess) {
      return step;
    }
    id = child;
    ++found;
  }
  return Win32Error::kSuccess;
}

Win32Error RegistryImpl::WalkCreating(const Target& target, std::int64_t& id, bool& created) {
  std::size_t found = 0;
  const Win32Error walked = Walk(target, id, found);
  created = false;
  if (walked != Win32Error::kFileNotFound) return walked;
  if (target.path.size() > registry_impl::kMaxKeyDepth) return Win32Error::kInvalidParameter;
  for (std::size_t i = found; i < target.path.size(); ++i) {
    std::int64_t child = kNoKey;
    if (const auto added = store_->AddSubkey(id, target.path[i], child);
        added != Win32Error::kSuccess) {
      return added;
    }
    id = child;
  }
  created = true;
  return Win32Error::kSuccess;
}

// HKEY_CLASSES_ROOT finds the user's key first, then the machine's; the
// user's key is merged with the machine's of the same path when enumerated.
Win32Error RegistryImpl::Resolve(const Request& request, Resolved& resolved) {
  const auto targets = Targets(request);
  std::int64_t ids[2] = {kNoKey, kNoKey};
  bool exists[2] = {false, false};
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::size_t found = 0;
    const Win32Error walked = Walk(targets[i], ids[i], found);
    if (walked != Win32Error::kSuccess && walked != Win32Error::kFileNotFound) return walked;
    exists[i] = walked == Win32Error::kSuccess;
  }
  if (!exists[0] && !exists[1]) return Win32Error::kFileNotFound;
  resolved.key = exists[0] ? ids[0] : ids[1];
  resolved.merged = exists[0] && exists[1] ? ids[1] : kNoKey;
  return Win32Error::kSuccess;
}

Win32Error RegistryImpl::OpenOrCreate(const Request& request, std::uint32_t access, bool create,
                                      RegistryKey& out, bool* created) {
  Resolved resolved;
  bool made = false;
  Win32Error result = Win32Error::kSuccess;
  {
    registry_impl::ReadScope read(*store_);
    result = Resolve(request, resolved);
  }
  // The keys that HKCU, HKCC and HKCR stand for are made on first use.
  if (result == Win32Error::kFileNotFound && (create || request.logical.empty())) {
    result = Transact([&] {
      if (const auto again = Resolve(request, resolved); again != Win32Error::kFileNotFound) {
        return again;  // made meanwhile by another process
      }
      auto targets = Targets(request);
      std::size_t chosen = 0;
      if (targets.size() == 2) {
        // A new HKCR key goes to the machine's classes unless only the
        // user's classes hold its nearest existing parent.
        std::int64_t ignored = kNoKey;
        std::size_t user_found = 0;
        std::size_t machine_found = 0;
        Walk(targets[0], ignored, user_found);
        Walk(targets[1], ignored, machine_found);
        const auto user_depth = static_cast<std::ptrdiff_t>(user_found) -
                                static_cast<std::ptrdiff_t>(kUserClassesDepth);
        const auto machine_depth = static_cast<std::ptrdiff_t>(machine_found) -
                                   static_cast<std::ptrdiff_t>(kMachineClassesDepth);
        chosen = user_depth > machine_depth ? 0 : 1;
      }
      resolved.merged = kNoKey;
      return WalkCreating(targets[chosen], resolved.key, made);
    });
  }
  if (result != Win32Error::kSuccess) return result;
  out.Close();
  out.registry_ = this;
  out.key_id_ = resolved.key;
  out.fallback_key_id_ = resolved.merged;
  out.logical_path_ = registry_impl::JoinPath(request.logical);
  out.root_ = request.root;
  out.access_ = access;
  out.view_32bit_ = request.view_32bit;
  if (created != nullptr) *created = made;
  return Win32Error::kSuccess;
}

// ---- opening and creating ----

Win32Error RegistryImpl::OpenKey(RegistryRoot root, std::u16string_view subkey,
                                 std::uint32_t access, RegistryKey& out) {
  return OpenFromRoot(root, subkey, access, out, nullptr, false);
}

Win32Error RegistryImpl::CreateKey(RegistryRoot root, std::u16string_view subkey,
                                   std::uint32_t access, RegistryKey& out, bool* created) {
  return OpenFromRoot(root, subkey, access, out, created, true);
}

Win32Error RegistryImpl::OpenFromRoot(RegistryRoot root, std::u16string_view subkey,
                                      std::uint32_t access, RegistryKey& out, bool* created,
                                      bool create) {
  std::lock_guard lock(mutex_);
  Request request{root, {}, false};
  Win32Error result = registry_impl::SplitSubkeyPath(subkey, request.logical);
  if (result == Win32Error::kSuccess) {
    result = ChooseView(access, options().process_is_32bit, request.view_32bit);
  }
  if (result == Win32Error::kSuccess) result = OpenOrCreate(request, access, create, out, created);
  if (result != Win32Error::kSuccess) out.Close();
  return result;
}

Win32Error RegistryImpl::OpenKey(const RegistryKey& parent, std::u16string_view subkey,
                                 std::uint32_t access, RegistryKey& out) {
  return OpenBelow(parent, subkey, access, out, nullptr, false);
}

Win32Error RegistryImpl::CreateKey(const RegistryKey& parent, std::u16string_view subkey,
                                   std::uint32_t access, RegistryKey& out, bool* created) {
  return OpenBelow(parent, subkey, access, out, created, true);
}

// `out` may be `parent` itself: it is only written once the key is found.
Win32Error RegistryImpl::OpenBelow(const RegistryKey& parent, std::u16string_view subkey,
                                   std::uint32_t access, RegistryKey& out, bool* created,
                                   bool create) {
  std::lock_guard lock(mutex_);
  Request request{parent.root_, {}, false};
  Win32Error result = MakeRequest(parent, subkey, access, request);
  if (result == Win32Error::kSuccess) result = OpenOrCreate(request, access, create, out, created);
  if (result != Win32Error::kSuccess && &out != &parent) out.Close();
  return result;
}

Win32Error RegistryImpl::GetUserOrMachineValue(std::u16string_view subkey,
                                               std::u16string_view value_name, RegistryValue& out) {
  std::lock_guard lock(mutex_);
  RegistryKey key;
  if (OpenKey(RegistryRoot::kCurrentUser, subkey, reg_access::kQueryValue, key) ==
          Win32Error::kSuccess &&
      GetValue(key, value_name, out) == Win32Error::kSuccess) {
    return Win32Error::kSuccess;
  }
  const Win32Error opened =
      OpenKey(RegistryRoot::kLocalMachine, subkey, reg_access::kQueryValue, key);
  if (opened != Win32Error::kSuccess) return opened;
  return GetValue(key, value_name, out);
}

// ---- values ----

Win32Error RegistryImpl::QueryValue(const RegistryKey& key, std::u16string_view name, RegType* type,
                                    std::uint8_t* data, std::uint32_t* size) {
  std::lock_guard lock(mutex_);
  registry_impl::ReadScope read(*store_);
  if (const auto valid = CheckHandle(key); valid != Win32Error::kSuccess) return valid;
  if (data != nullptr && size == nullptr) return Win32Error::kInvalidParameter;
  RegistryValue value;
  if (const auto got = store_->GetValue(key.key_id_, name, value); got != Win32Error::kSuccess) {
    return got;
  }
  if (type != nullptr) *type = value.type;
  if (size == nullptr) return Win32Error::kSuccess;
  const auto needed = static_cast<std::uint32_t>(value.data.size());
  if (data == nullptr) {
    *size = needed;
    return Win32Error::kSuccess;
  }
  if (*size < needed) {
    *size = needed;
    return Win32Error::kMoreData;
  }
  std::copy(value.data.begin(), value.data.end(), data);
  *size = needed;
  return Win32Error::kSuccess;
}

Win32Error RegistryImpl::GetValue(const RegistryKey& key, std::u16string_view name,
                                  RegistryValue& out) {
  std::lock_guard lock(mutex_);
  registry_impl::ReadScope read(*store_);
  if (const auto valid = CheckHandle(key); valid != Win32Error::kSuccess) return valid;
  return store_->GetValue(key.key_id_, name, out);
}

Win32Error RegistryImpl::SetValue(const RegistryKey& key, std::u16string_view name, RegType type,
                                  std::span<const std::uint8_t> data) {
  if (name.size() > registry_impl::kMaxValueNameLength ||
      data.size() > std::numeric_limits<std::uint32_t>::max()) {
    std::lock_guard lock(mutex_);
    const auto valid = CheckHandle(key);
    return valid != Win32Error::kSuccess ? valid : Win32Error::kInvalidParameter;
  }
  return Transact([&] {
    if (const auto valid = CheckHandle(key); valid != Win32Error::kSuccess) return valid;
    return store_->SetValue(key.key_id_, name, type, data);
  });
}

Win32Error RegistryImpl::DeleteValue(const RegistryKey& key, std::u16string_view name) {
  return Transact([&] {
    if (const auto valid = CheckHandle(key); valid != Win32Error::kSuccess) return valid;
    return store_->DeleteValue(key.key_id_, name);
  });
}

// ---- enumeration ----

Win32Error RegistryImpl::EnumKey(const RegistryKey& key, std::uint32_t index,
                                 std::u16string& name) {
  std::lock_guard lock(mutex_);
  registry_impl::ReadScope read(*store_);
  if (const auto valid = CheckHandle(key); valid != Win32Error::kSuccess) return valid;
  return store_->SubkeyAt(key.key_id_, key.fallback_key_id_, index, name);
}

Win32Error RegistryImpl::EnumValue(const RegistryKey& key, std::uint32_t index,
                                   std::u16string& name, RegistryValue* value) {
  std::lock_guard lock(mutex_);
  registry_impl::ReadScope read(*store_);
  if (const auto valid = CheckHandle(key); valid != Win32Error::kSuccess) return valid;
  return store_->ValueAt(key.key_id_, index, name, value);
}

Win32Error RegistryImpl::QueryInfo(const RegistryKey& key, RegistryKeyInfo& info) {
  std::lock_guard lock(mutex_);
  registry_impl::ReadScope read(*store_);
  if (const auto valid = CheckHandle(key); valid != Win32Error::kSuccess) return valid;
  return store_->Info(key.key_id_, key.fallback_key_id_, info);
}

// ---- deletion ----

// Hives and the users' hives below HKEY_USERS cannot be deleted.
Win32Error RegistryImpl::CheckDeletable(std::int64_t id) {
  if (id == registry_impl::kMachineHiveId || id == registry_impl::kUsersHiveId) {
    return Win32Error::kAccessDenied;
  }
  std::int64_t parent = 0;
  std::u16string name;
  if (const auto row = store_->KeyRow(id, parent, name); row != Win32Error::kSuccess) return row;
  return parent == registry_impl::kUsersHiveId ? Win32Error::kAccessDenied : Win32Error::kSuccess;
}

Win32Error RegistryImpl::ResolveForDelete(const RegistryKey& key, std::u16string_view subkey,
                                          std::uint32_t access, std::int64_t& id) {
  Request request{key.root_, {}, false};
  if (const auto made = MakeRequest(key, subkey, access, request); made != Win32Error::kSuccess) {
    return made;
  }
  if (request.logical.empty()) return Win32Error::kAccessDenied;  // a predefined key
  if (subkey.empty()) {
    id = key.key_id_;
    return Win32Error::kSuccess;
  }
  Resolved resolved;
  if (const auto found = Resolve(request, resolved); found != Win32Error::kSuccess) return found;
  id = resolved.key;
  return Win32Error::kSuccess;
}

Win32Error RegistryImpl::DeleteSubKey(const RegistryKey& key, std::u16string_view subkey,
                                      std::uint32_t access) {
  return Transact([&] {
    std::int64_t id = kNoKey;
    if (const auto found = ResolveForDelete(key, subkey, access, id);
        found != Win32Error::kSuccess) {
      return found;
    }
    if (const auto allowed = CheckDeletable(id); allowed != Win32Error::kSuccess) return allowed;
    bool has_subkeys = false;
    if (const auto checked = store_->HasSubkeys(id, has_subkeys); checked != Win32Error::kSuccess) {
      return checked;
    }
    if (has_subkeys) return Win32Error::kAccessDenied;
    return store_->DeleteTree(id, false);
  });
}

Win32Error RegistryImpl::DeleteTree(const RegistryKey& key, std::u16string_view subkey) {
  return Transact([&] {
    if (subkey.empty()) {
      if (const auto valid = CheckHandle(key); valid != Win32Error::kSuccess) return valid;
      if (key.key_id_ == registry_impl::kMachineHiveId ||
          key.key_id_ == registry_impl::kUsersHiveId) {
        return Win32Error::kAccessDenied;
      }
      return store_->DeleteTree(key.key_id_, true);
    }
    std::int64_t id = kNoKey;
    if (const auto found = ResolveForDelete(key, subkey, 0, id); found != Win32Error::kSuccess) {
      return found;
    }
    if (const auto allowed = CheckDeletable(id); allowed != Win32Error::kSuccess) return allowed;
    return store_->DeleteTree(id, false);
  });
}

// ---- display ----

std::u16string RegistryImpl::KeyPath(const RegistryKey& key) {
  std::lock_guard lock(mutex_);
  registry_impl::ReadScope read(*store_);
  if (key.registry_ != this) return {};
  std::vector<std::u16string> names;
  std::int64_t id = key.key_id_;
  for (int depth = 0; id != 0 && depth < kMaxParentChain; ++depth) {
    std::int64_t parent = 0;
    std::u16string name;
    if (store_->KeyRow(id, parent, name) != Win32Error::kSuccess) return {};
    names.push_back(std::move(name));
    id = parent;
  }
  std::reverse(names.begin(), names.end());
  return registry_impl::JoinPath(names);
}

}  // namespace Zerapet::Platform
