// The command vocabulary: every command name the page may call, with the
// numeric id the dispatcher runs. Filled once on construction; read-only
// afterwards, so any thread may read it without a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zerapet::App {

// The ids of the commands. 21, 23 and 24 are not assigned.
namespace command_id {
inline constexpr std::int32_t kNone = -1;  // a name that is not in the table
inline constexpr std::int32_t kGetConfig = 1;
inline constexpr std::int32_t kSaveSettings = 2;
inline constexpr std::int32_t kLoadSettings = 3;
inline constexpr std::int32_t kMessageBox = 4;
inline constexpr std::int32_t kOpenIe = 5;
inline constexpr std::int32_t kGetData = 6;
inline constexpr std::int32_t kIsKeyConnect = 7;
inline constexpr std::int32_t kDoCheck = 8;
inline constexpr std::int32_t kDoFix = 9;
inline constexpr std::int32_t kDoInstall = 10;
inline constexpr std::int32_t kGetVersion = 11;
inline constexpr std::int32_t kDebugPrint = 12;
inline constexpr std::int32_t kDelayMs = 13;
inline constexpr std::int32_t kCallJs = 14;
inline constexpr std::int32_t kDoExtraStartup = 15;
inline constexpr std::int32_t kCheckUpdate = 16;
inline constexpr std::int32_t kUpdateKeyInfo = 17;
inline constexpr std::int32_t kLog = 18;
inline constexpr std::int32_t kShutDown = 19;
inline constexpr std::int32_t kMinimize = 20;
inline constexpr std::int32_t kIsSpecificKeyConnect = 22;
inline constexpr std::int32_t kOpenLog = 25;
inline constexpr std::int32_t kIsConfigLoaded = 26;
inline constexpr std::int32_t kGetPublicIp = 27;
inline constexpr std::int32_t kOpenSecurityCenter = 28;
inline constexpr std::int32_t kOpenFirewall = 29;
inline constexpr std::int32_t kGetIeSecurityLevel = 30;
inline constexpr std::int32_t kResetIeSecurityLevel = 31;
inline constexpr std::int32_t kCheckIeHomePage = 32;
inline constexpr std::int32_t kGetPcUser = 33;
inline constexpr std::int32_t kGetPcIp = 34;
inline constexpr std::int32_t kGetPcMask = 35;
inline constexpr std::int32_t kGetQzEndTime = 36;
inline constexpr std::int32_t kGetLgEndTime = 37;
}  // namespace command_id

class CommandTable {
 public:
  using Entries = std::map<std::u16string, std::int32_t, std::less<>>;

  // Holds all 34 commands.
  CommandTable();

  // The id of `name` (exact, case-sensitive), or command_id::kNone.
  std::int32_t Find(std::u16string_view name) const;
  // True when some name of the table carries `id`.
  bool HasId(std::int32_t id) const;

  // Name to id, in ascending order of the UTF-16 name.
  const Entries& entries() const { return entries_; }
  // (id, name) pairs in ascending order of the id, for listings.
  std::vector<std::pair<std::int32_t, std::u16string>> ById() const;

 private:
  Entries entries_;
  std::vector<std::int32_t> ids_;  // ascending
};

}  // namespace Zerapet::App
