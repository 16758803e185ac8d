// The named environment checks the page runs one line at a time: a check
// list of the configuration document by its name, one of the built-in checks
// that need no list, or one software item by its page index. Also the
// network state the "dns" and "url" checks and item repair depend on, and
// the two registry value operations of "check_ie_home_page".
//
// What belongs to the window (message boxes, page functions, restarting the
// program, the page's item table) reaches this code through NamedCheckHost,
// so the engine stays free of the application and the page.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"
#include "engine/check_fix.h"
#include "engine/config_document.h"

namespace Zerapet::Assistant {

// 0: no network; 1: the public Internet did not answer but the bank's
// configuration server did; 2: the public Internet answered. Written only by
// the "connection" check.
inline std::atomic<std::int32_t> ConnectionState{0};

enum class CheckMode { kCheck, kFix };

// The boxes the named checks show, each with its fixed texts.
enum class NamedCheckMessage {
  kSslCacheCleared,   // "ssl 缓存清理成功"
  kIeCacheCleared,    // "IE  缓存清理成功"
  kNetworkConnected,  // "网络已连接，程序需要重启"
};

// One antivirus product as the Security Center lists it.
struct AntiVirusState {
  std::u16string name;
  bool enabled = false;
  bool up_to_date = false;
};

// What the named checks need from their surroundings. Every member may be
// empty: that part is then skipped (a window-less run has no boxes).
struct NamedCheckHost {
  // Shows an information box over the main window and waits for it.
  std::function<void(NamedCheckMessage message)> show_message;
  // "setHtmlItemText" with two string-table ids.
  std::function<void(std::uint32_t element_string, std::uint32_t text_string)> set_html_item_text;
  // A page function without arguments ("show_update", "hide_update").
  std::function<void(std::u16string_view name)> call_page_function;
  // Ends this run of the program and starts it again.
  std::function<void()> restart_application;
  // The document position shown at a page index; none when the index was
  // never published.
  std::function<std::optional<std::size_t>(std::int32_t page_index)> find_item_position;
  // Records a page index the page never published, at this position.
  std::function<void(std::int32_t page_index, std::size_t position)> record_item_position;
  // Sets the page index of the item whose repair or installation starts.
  std::function<void(std::int32_t page_index)> set_current_install_index;
  // Installs the item (its installers, then the repair of its entries).
  std::function<CheckResult(CheckItem& item)> install_item;
};

// Runs the check (VT_BSTR argument: a check name) or the item (VT_I4: a page
// item index) in `mode`. Named checks answer VT_BOOL, "antisoftware" VT_BSTR,
// items VT_I4 with their status (ItemStatus); any other argument, and an
// item index without an item, answer empty.
Variant RunNamedCheck(const Variant& argument, CheckMode mode, const NamedCheckHost& host);

// The page's status of an item check result: 0 installed and latest, 1
// installed but disabled, 2 an update is available, 3 not installed.
std::int32_t ItemStatus(CheckResult result);

// The "antisoftware" text of the products: none or an empty list is
// "未发现杀毒软件"; otherwise the first product that is on and up to date
// gives its name, else the last product decides ("已过期" or "未启用").
std::u16string AntiSoftwareText(const std::optional<std::vector<AntiVirusState>>& products);

// True when the value exists with this type and its first 4 bytes equal
// `expected`. `root` is one of the upper-case long root names; any other
// name opens nothing and answers false.
bool RegistryValueEquals(std::u16string_view root, std::u16string_view key,
                         std::u16string_view name, std::uint32_t type, std::uint32_t expected);

// Overwrites the value with `value` (the stored length, 4 bytes for
// REG_DWORD) only when it exists with this type; false without writing
// otherwise.
bool WriteRegistryValueIfPresent(std::u16string_view root, std::u16string_view key,
                                 std::u16string_view name, std::uint32_t type, std::uint32_t value);

// Switches the item's disabled COM controls on again, and installs the item
// when it is still disabled afterwards.
void RepairItemControls(CheckItem& item, const NamedCheckHost& host);

// The restart rule of the "connection" check: true when this run's first
// "connection" check has been made.
bool ConnectionCheckedBefore();

}  // namespace Zerapet::Assistant
