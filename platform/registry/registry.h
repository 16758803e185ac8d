// The emulated Windows registry: keys and values kept byte-exact in an SQLite
// database of the environment root, with Windows' semantics (case-insensitive
// key and value names, buffer-size rules, the merged HKEY_CLASSES_ROOT, the
// 32- and 64-bit views of WOW64).
//
// Thread-safe; several processes may use one database at once (WAL mode,
// every change is one transaction).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_codes.h"

namespace Zerapet::Platform {

// The predefined keys.
enum class RegistryRoot : std::uint32_t {
  kClassesRoot,    // HKEY_CLASSES_ROOT: HKCU\Software\Classes over HKLM\Software\Classes
  kCurrentUser,    // HKEY_CURRENT_USER: HKEY_USERS\<user SID>
  kLocalMachine,   // HKEY_LOCAL_MACHINE
  kUsers,          // HKEY_USERS
  kCurrentConfig,  // HKEY_CURRENT_CONFIG: HKLM\SYSTEM\CurrentControlSet\Hardware Profiles\Current
};

// Value types, numbered as Windows numbers them. Any other 32-bit number is a
// valid type too (stored and exported as hex(N)).
enum class RegType : std::uint32_t {
  kNone = 0,
  kSz = 1,
  kExpandSz = 2,
  kBinary = 3,
  kDword = 4,
  kDwordBigEndian = 5,
  kLink = 6,
  kMultiSz = 7,
  kResourceList = 8,
  kFullResourceDescriptor = 9,
  kResourceRequirementsList = 10,
  kQword = 11,
};

// Access rights (REGSAM). Only the WOW64 view flags change behaviour; the
// others are recorded on the handle as Windows records them.
namespace reg_access {
inline constexpr std::uint32_t kQueryValue = 0x0001;
inline constexpr std::uint32_t kSetValue = 0x0002;
inline constexpr std::uint32_t kCreateSubKey = 0x0004;
inline constexpr std::uint32_t kEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t kNotify = 0x0010;
inline constexpr std::uint32_t kCreateLink = 0x0020;
inline constexpr std::uint32_t kWow64_64Key = 0x0100;
inline constexpr std::uint32_t kWow64_32Key = 0x0200;
inline constexpr std::uint32_t kRead = 0x20019;
inline constexpr std::uint32_t kWrite = 0x20006;
inline constexpr std::uint32_t kAllAccess = 0xF003F;
}  // namespace reg_access

struct RegistryValue {
  RegType type = RegType::kNone;
  std::vector<std::uint8_t> data;
};

// RegQueryInfoKey's answers (lengths in UTF-16 units, without terminator;
// data length in bytes).
struct RegistryKeyInfo {
  std::uint32_t subkey_count = 0;
  std::uint32_t max_subkey_name_length = 0;
  std::uint32_t value_count = 0;
  std::uint32_t max_value_name_length = 0;
  std::uint32_t max_value_data_length = 0;
  std::uint64_t last_write_time = 0;  // FILETIME: 100 ns since 1601-01-01 UTC
};

class Registry;

// An open key. Move-only; closed when destroyed. A default-constructed (or
// moved-from) key is an invalid handle: every operation on it answers
// ERROR_INVALID_HANDLE. A key deleted while open answers ERROR_KEY_DELETED.
class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(RegistryKey&&) noexcept;
  RegistryKey& operator=(RegistryKey&&) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey();

  bool valid() const { return registry_ != nullptr; }
  explicit operator bool() const { return valid(); }
  void Close();

  // Full path for display, e.g. "HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\X"
  // (the physical key, after redirection).
  std::u16string path() const;
  std::uint32_t access() const { return access_; }

  // RegQueryValueEx: `name` empty is the default value. With `data` null,
  // `*size` receives the data size and the answer is success; with a buffer
  // smaller than the data, ERROR_MORE_DATA and `*size` the size needed;
  // otherwise the data is copied and `*size` set to its length. `type` and
  // `size` may be null (a null `size` with a non-null `data` is
  // ERROR_INVALID_PARAMETER). String data is returned as stored: no
  // terminator is added.
  Win32Error QueryValue(std::u16string_view name, RegType* type, std::uint8_t* data,
                        std::uint32_t* size) const;
  // The whole value.
  Win32Error GetValue(std::u16string_view name, RegistryValue& out) const;
  // RegSetValueEx: stores the bytes exactly as given.
  Win32Error SetValue(std::u16string_view name, RegType type, std::span<const std::uint8_t> data);
  // Convenience writers: REG_SZ / REG_EXPAND_SZ as UTF-16LE with terminator,
  // REG_DWORD as 4 bytes little-endian.
  Win32Error SetString(std::u16string_view name, std::u16string_view text,
                       RegType type = RegType::kSz);
  Win32Error SetDword(std::u16string_view name, std::uint32_t value);
  Win32Error DeleteValue(std::u16string_view name);

  // RegEnumKeyEx / RegEnumValue by index: ERROR_NO_MORE_ITEMS past the end.
  // Subkeys enumerate in case-insensitive name order, values in the order
  // they were first created.
  Win32Error EnumKey(std::uint32_t index, std::u16string& name) const;
  // With a name buffer of `*name_chars` units: ERROR_MORE_DATA when the name
  // and its terminator do not fit; otherwise copies the name with its
  // terminator and sets `*name_chars` to the length without it.
  Win32Error EnumKey(std::uint32_t index, char16_t* name, std::uint32_t* name_chars) const;
  Win32Error EnumValue(std::uint32_t index, std::u16string& name,
                       RegistryValue* value = nullptr) const;
  Win32Error QueryInfo(RegistryKeyInfo& info) const;

  // RegDeleteKeyEx: deletes one subkey that has no subkeys of its own
  // (ERROR_ACCESS_DENIED otherwise); `access` may carry a view flag.
  Win32Error DeleteSubKey(std::u16string_view subkey, std::uint32_t access = 0);
  // RegDeleteTree: with an empty `subkey`, deletes every subkey and value of
  // this key and keeps the key; otherwise deletes the subkey and all below.
  Win32Error DeleteTree(std::u16string_view subkey);

 private:
  friend class Registry;
  friend class RegistryImpl;
  Registry* registry_ = nullptr;
  std::int64_t key_id_ = 0;            // physical key row
  std::int64_t fallback_key_id_ = -1;  // HKCR: the machine key behind a user key (-1: none)
  std::u16string logical_path_;        // root-relative path as opened, before redirection
  RegistryRoot root_ = RegistryRoot::kLocalMachine;
  std::uint32_t access_ = 0;
  bool view_32bit_ = false;  // WOW64: paths resolve in the 32-bit view
};

class Registry {
 public:
  struct Options {
    // The emulated machine is 64-bit and the program is a 32-bit process on
    // it: then the default view is the 32-bit one and KEY_WOW64_64KEY
    // selects the 64-bit one. On a 32-bit machine both flags are ignored.
    bool machine_is_64bit = true;
    bool process_is_32bit = true;
    // The SID under HKEY_USERS that HKEY_CURRENT_USER stands for.
    std::u16string user_sid = u"S-1-5-21-0-0-0-1000";
  };

  // Opens (creating when missing) the database. Answers null and fills
  // `error` when the file cannot be opened or is not a registry database.
  static std::unique_ptr<Registry> Open(const std::filesystem::path& database,
                                        const Options& options, std::string* error);
  virtual ~Registry() = default;

  const Options& options() const { return options_; }

  // RegOpenKeyEx. An empty `subkey` opens the root (or `parent`) again.
  // ERROR_FILE_NOT_FOUND when the key does not exist.
  virtual Win32Error OpenKey(RegistryRoot root, std::u16string_view subkey, std::uint32_t access,
                             RegistryKey& out) = 0;
  virtual Win32Error OpenKey(const RegistryKey& parent, std::u16string_view subkey,
                             std::uint32_t access, RegistryKey& out) = 0;
  // RegCreateKeyEx: opens the key, creating it and every missing parent.
  // `created` (optional) tells REG_CREATED_NEW_KEY (true) from
  // REG_OPENED_EXISTING_KEY (false).
  virtual Win32Error CreateKey(RegistryRoot root, std::u16string_view subkey, std::uint32_t access,
                               RegistryKey& out, bool* created = nullptr) = 0;
  virtual Win32Error CreateKey(const RegistryKey& parent, std::u16string_view subkey,
                               std::uint32_t access, RegistryKey& out, bool* created = nullptr) = 0;

  // SHRegGetUSValue: the value under HKEY_CURRENT_USER\<subkey>, or, when
  // the user has no such value, under HKEY_LOCAL_MACHINE\<subkey>.
  virtual Win32Error GetUserOrMachineValue(std::u16string_view subkey,
                                           std::u16string_view value_name, RegistryValue& out) = 0;

  // Runs `work` as one transaction: every change it makes through this
  // registry, on this thread, is committed together when it answers
  // ERROR_SUCCESS and rolled back otherwise. Other threads wait meanwhile.
  virtual Win32Error RunInTransaction(const std::function<Win32Error()>& work) = 0;

 protected:
  explicit Registry(Options options) : options_(std::move(options)) {}

 private:
  Options options_;
};

// Root names: the long form ("HKEY_LOCAL_MACHINE") and reg.exe's short form
// ("HKLM"), without regard to case.
std::u16string_view RegistryRootName(RegistryRoot root);
std::u16string_view RegistryRootShortName(RegistryRoot root);
bool ParseRegistryRoot(std::u16string_view name, RegistryRoot& root);
// Splits "HKLM\Software\X" into its root and the rest ("Software\X").
bool SplitRegistryPath(std::u16string_view path, RegistryRoot& root, std::u16string& subkey);

}  // namespace Zerapet::Platform
