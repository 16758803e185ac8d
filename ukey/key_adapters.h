// The two key adapters of the application and KeyAdaptersByType, the map
// from key-type name to adapter: "wdc_key" (the first-generation key) and
// "wdc_Yjkey" (the second-generation key). The adapters are met by the UI
// thread (the key-presence re-check) and by command threads ("get_config",
// "update_key_info"): every use goes through Use(), which holds a lock.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "ukey/key_adapter.h"

namespace Zerapet::UKey {

inline constexpr std::string_view kFirstGenerationKeyType = "wdc_key";
inline constexpr std::string_view kSecondGenerationKeyType = "wdc_Yjkey";
// The key maker's SDK: only loaded and freed around each use of the first
// adapter.
inline constexpr std::u16string_view kKeyMakerSdkLibrary = u"WDC_BH_SDK.dll";

// Key-type name to adapter, ordered by byte value: "wdc_Yjkey" comes before
// "wdc_key".
using KeyAdapterMap = std::map<std::string, UKey*, std::less<>>;

class KeyAdapters {
 public:
  // Makes the two adapters and fills the map; neither changes afterwards.
  KeyAdapters();
  KeyAdapters(const KeyAdapters&) = delete;
  KeyAdapters& operator=(const KeyAdapters&) = delete;

  // Start-up: the first adapter loads the maker's SDK and frees it again,
  // so that its path is remembered when the library exists (silently
  // nothing otherwise); the second adapter has no library.
  void BindLibraries(std::u16string_view sdk_library = kKeyMakerSdkLibrary);

  // The identifiers of a configuration item's "keyid" text ("12|5678,9abc",
  // hexadecimal) go to the adapter of `type`; a type without an adapter
  // adds nothing (and no map entry). Identifiers accumulate over calls.
  void AddKeyIds(std::string_view type, std::string_view keyid_utf8);

  // Runs `work` on the map with the adapters to itself.
  template <typename Work>
  auto Use(Work&& work) {
    std::lock_guard lock(mutex_);
    return std::forward<Work>(work)(static_cast<const KeyAdapterMap&>(by_type_));
  }

 private:
  std::mutex mutex_;
  WDCKey first_generation_;
  WDCKey second_generation_;
  KeyAdapterMap by_type_;
};

}  // namespace Zerapet::UKey
