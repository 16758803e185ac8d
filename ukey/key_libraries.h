// The certificate expiry of the two key generations, read through the key
// libraries. Each call loads its library by name, takes the exports, calls
// them, copies what they answer and frees the library again, so a library
// installed or replaced meanwhile is used by the next call.
#pragma once

#include <string>
#include <string_view>

namespace Zerapet::UKey {

inline constexpr std::u16string_view kLgVlmDetectLibrary = u"LgVlmDetect.dll";
inline constexpr std::u16string_view kTokenStateLibrary = u"QZFORVLMRBK.dll";
// Appended to the library's name in the box shown when it does not load.
inline constexpr std::u16string_view kLoadFailedSuffix = u"加载失败或丢失";
inline constexpr std::u16string_view kNoKeyText = u"未检测到USB-Key";
inline constexpr std::u16string_view kNoCertificateText = u"key内无证书";

// "get_lg_endtime": CheckKeyCertDate of the key detection library. 0: the
// date followed by "ok"; 1: "key内无证书"; 2: "未检测到USB-Key"; any other
// answer: the empty text. A library that does not load shows the box
// "<name>加载失败或丢失" (the answer is not used) and gives the empty text;
// one without the export gives the empty text silently.
std::u16string GetLgEndTime(std::u16string_view library = kLgVlmDetectLibrary);

// "get_qz_endtime": GetUsbkeyState of the token state library; 3 or 4 (one
// token or more): the text of GetCertEndDate followed by "ok" (just "ok"
// when that text is empty); any other answer: "未检测到USB-Key". A library
// that does not load shows the box as above, one without the exports is
// passed over silently; both give "未检测到USB-Key".
std::u16string GetQzEndTime(std::u16string_view library = kTokenStateLibrary);

}  // namespace Zerapet::UKey
