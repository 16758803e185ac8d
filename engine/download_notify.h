// How an installation hands its download progress callback to the fixes
// that download ("install" and "file"): two transient attributes of the
// entry being fixed, "<downloadnotify>" with the callback's address and
// "<para>" with its context value, both as unsigned decimal numbers of 64
// bits. A configuration document cannot set them: an XML attribute name
// never starts with "<".
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/config_document.h"
#include "net/win_http_agent.h"

namespace Zerapet::Assistant {

inline constexpr std::string_view kDownloadNotifyAttribute = "<downloadnotify>";
inline constexpr std::string_view kDownloadContextAttribute = "<para>";

// A download's progress callback and the context value handed back to it
// (the parameter of each progress record).
struct DownloadNotify {
  Network::DownloadCallback callback = nullptr;
  std::int32_t context = 0;
};

// Writes both attributes; a null callback is written as 0, a negative
// context as its two's complement in 64 bits.
void SetDownloadNotify(ConfigEntry& entry, const DownloadNotify& notify);

// Reads them back; absent or unreadable attributes give no callback and 0.
DownloadNotify ReadDownloadNotify(const ConfigEntry& entry);

}  // namespace Zerapet::Assistant
