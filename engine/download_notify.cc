#include "engine/download_notify.h"

#include <charconv>
#include <string>

namespace Zerapet::Assistant {
namespace {

// The unsigned decimal number of a whole attribute; 0 when it is not one.
std::uint64_t ReadNumber(const ConfigEntry& entry, std::string_view name) {
  const std::string& text = entry.GetAttribute(name);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

void SetDownloadNotify(ConfigEntry& entry, const DownloadNotify& notify) {
  const auto address = reinterpret_cast<std::uintptr_t>(notify.callback);
  entry.attributes.Set(kDownloadNotifyAttribute, std::to_string(std::uint64_t{address}));
  const auto context = static_cast<std::uint64_t>(static_cast<std::int64_t>(notify.context));
  entry.attributes.Set(kDownloadContextAttribute, std::to_string(context));
}

DownloadNotify ReadDownloadNotify(const ConfigEntry& entry) {
  DownloadNotify notify;
  const std::uint64_t address = ReadNumber(entry, kDownloadNotifyAttribute);
  if (address != 0) {
    notify.callback =
        reinterpret_cast<Network::DownloadCallback>(static_cast<std::uintptr_t>(address));
  }
  notify.context = static_cast<std::int32_t>(ReadNumber(entry, kDownloadContextAttribute));
  return notify;
}

}  // namespace Zerapet::Assistant
