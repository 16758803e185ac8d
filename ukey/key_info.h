// The key information of "update_key_info": a JSON object telling whether
// the key of a type is plugged and what its adapter knows about it.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "ukey/key_adapters.h"

namespace Zerapet::UKey {

// Labels of the details, in output order (their UTF-16 code-unit order).
inline constexpr std::u16string_view kKeyLockedLabel = u"Key是否锁定：";
inline constexpr std::u16string_view kVendorNameLabel = u"厂商名称：";
inline constexpr std::u16string_view kCertSerialLabel = u"证书序列号：";
inline constexpr std::u16string_view kCertRegisteredLabel = u"证书是否注册：";
inline constexpr std::u16string_view kCertExpiredLabel = u"证书是否过期：";
inline constexpr std::u16string_view kCertServiceLabel = u"证书服务是否启用：";

// Label to value, ordered by UTF-16 code units.
using KeyDetails = std::map<std::u16string, std::u16string>;

// { "plugged" : true , "details" : [{ "key": "<label>", "value": "<value>"},...]}
// with the details member only when there are details. Labels and values
// come from the key and are escaped for JSON.
std::u16string WriteKeyInfoJson(bool plugged, const KeyDetails& details);

// The whole request: "{}" for a type without an adapter or a key that is
// not plugged; otherwise the adapter's answers, each one whose query
// succeeded. Traces what it finds.
std::u16string BuildKeyInfo(KeyAdapters& adapters, std::string_view key_type);

}  // namespace Zerapet::UKey
