#include "ukey/key_info.h"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "common/utf.h"
#include "platform/trace.h"

namespace Zerapet::UKey {
namespace {

constexpr std::u16string_view kYes = u"是";
constexpr std::u16string_view kNo = u"否";

// `text` as a JSON string, quotes included. The UTF-8 conversion turns a
// lone surrogate, which no JSON reader has to accept, into U+FFFD, so the
// text stays valid whatever the key sent; nlohmann escapes quote, backslash
// and control characters (its replacing error handler never throws).
std::u16string JsonString(std::u16string_view text) {
  return Utf8ToUtf16(nlohmann::json(Utf16ToUtf8(text))
                         .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void TraceLine(std::u16string_view label, std::u16string_view value) {
  Platform::TraceWrite(Utf16ToUtf8(label) + Utf16ToUtf8(value) + "\r\n");
}

// The yes/no queries, in the order they are asked.
struct YesNoQuery {
  std::u16string_view label;
  std::int32_t (UKey::*query)(std::int32_t&);
};
constexpr std::array<YesNoQuery, 4> kYesNoQueries = {{
    {kCertServiceLabel, &UKey::IsCertServiceEnabled},
    {kCertRegisteredLabel, &UKey::IsCertRegistered},
    {kCertExpiredLabel, &UKey::IsCertExpired},
    {kKeyLockedLabel, &UKey::IsKeyLocked},
}};

// Asks a plugged key's adapter everything it can tell.
KeyDetails GatherDetails(UKey& adapter) {
  KeyDetails details;
  adapter.BeginQuery();
  adapter.SetQueryIndex(0);
  KeyText text{};
  if (adapter.GetVendorName(text) >= 0) {
    const std::u16string name(KeyTextView(text));
    Platform::TraceWrite("检测到" + Utf16ToUtf8(name) + "Key插入...\r\n");
    TraceLine(kVendorNameLabel, name);
    details.emplace(kVendorNameLabel, name);
  }
  text.fill(u'\0');
  if (adapter.GetCertSerial(text) >= 0) {
    const std::u16string serial(KeyTextView(text));
    TraceLine(kCertSerialLabel, serial);
    details.emplace(kCertSerialLabel, serial);
  }
  for (const auto& [label, query] : kYesNoQueries) {
    std::int32_t answer = 0;
    if ((adapter.*query)(answer) >= 0) {
      const std::u16string_view value = answer == 1 ? kYes : kNo;
      TraceLine(label, value);
      details.emplace(label, value);
    }
  }
  adapter.EndQuery();
  Platform::TraceWrite("\r\n");
  return details;
}

}  // namespace

std::u16string WriteKeyInfoJson(bool plugged, const KeyDetails& details) {
  std::u16string json = u"{ \"plugged\" : ";
  json += plugged ? u"true" : u"false";
  if (!details.empty()) {
    json += u" , \"details\" : [";
    bool first = true;
    for (const auto& [label, value] : details) {
      if (!first) json += u",";
      first = false;
      json += u"{ \"key\": " + JsonString(label) + u",";
      json += u" \"value\": " + JsonString(value) + u"}";
    }
    json += u"]";
  }
  json += u"}";
  return json;
}

std::u16string BuildKeyInfo(KeyAdapters& adapters, std::string_view key_type) {
  return adapters.Use([&](const KeyAdapterMap& by_type) -> std::u16string {
    const auto found = by_type.find(key_type);
    if (found == by_type.end()) return u"{}";
    UKey& adapter = *found->second;
    adapter.Reload();
    if (adapter.Detect() == 0) {
      adapter.Unload();
      return u"{}";
    }
    const KeyDetails details = GatherDetails(adapter);
    std::u16string json = WriteKeyInfoJson(adapter.IsPlugged() != 0, details);
    adapter.Unload();
    return json;
  });
}

}  // namespace Zerapet::UKey
