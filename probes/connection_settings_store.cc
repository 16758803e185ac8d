/*
 * Loads one connection's proxy settings from the current user's registry and saves them back.
 * Reading prefers the binary value and turns to the separate legacy values only when the binary
 * one cannot be fetched. Writing first reads the stored record to continue its counter, then
 * stores the new one, and for the LAN connection also brings the legacy values into line within
 * the same transaction.
 */
#include "probes/connection_settings_store.h"

#include "common/utf.h"
#include "probes/internet_settings_registry.h"

namespace Zerapet::System {
namespace {

namespace isr = internet_settings_registry;
using Platform::RegistryKey;
using Platform::RegistryRoot;
using Platform::RegistryValue;

constexpr std::u16string_view kLanConnection = u"DefaultConnectionSettings";

std::u16string_view BlobName(std::u16string_view connection) {
  return connection.empty() ? kLanConnection : connection;
}

// The settings the legacy values describe, used when no blob exists.
ConnectionSettings FromLegacyValues() {
  ConnectionSettings settings;
  RegistryKey key;
  if (isr::OpenKey(RegistryRoot::kCurrentUser, isr::kInternetSettingsKey, key) !=
      Win32Error::kSuccess) {
    return settings;
  }
  if (isr::ReadDword(key, u"ProxyEnable").value_or(0) != 0) settings.flags |= proxy_type::kProxy;
  settings.proxy_server = Utf16ToUtf8(isr::ReadString(key, u"ProxyServer").value_or(u""));
  settings.proxy_bypass = Utf16ToUtf8(isr::ReadString(key, u"ProxyOverride").value_or(u""));
  settings.auto_config_url = Utf16ToUtf8(isr::ReadString(key, u"AutoConfigURL").value_or(u""));
  // The legacy values have no switch for the script, so a non-empty address stands for one. The
  // direct flag stays set beside the others: a proxy and a script together give 1 | 2 | 4 = 7.
  if (!settings.auto_config_url.empty()) settings.flags |= proxy_type::kAutoProxyUrl;
  return settings;
}

}  // namespace

HResult ReadConnectionSettings(std::u16string_view connection, ConnectionSettings& out) {
  if (isr::CurrentRegistry() == nullptr) return hresult::kFail;
  RegistryKey key;
  RegistryValue blob;
  if (isr::OpenKey(RegistryRoot::kCurrentUser, isr::kConnectionsKey, key) != Win32Error::kSuccess ||
      key.GetValue(BlobName(connection), blob) != Win32Error::kSuccess) {
    out = FromLegacyValues();
    return hresult::kOk;
  }
  auto parsed = ParseConnectionSettings(blob.data);
  // A value that exists but does not parse yields the defaults, and the legacy values are not
  // consulted for it.
  out = parsed ? std::move(*parsed) : ConnectionSettings{};
  return hresult::kOk;
}

HResult WriteConnectionSettings(std::u16string_view connection, ConnectionSettings settings) {
  Platform::Registry* registry = isr::CurrentRegistry();
  if (registry == nullptr) return hresult::kFail;
  ConnectionSettings previous;
  // The result can be ignored: a missing registry is the one failure this call reports, and that
  // was ruled out above.
  ReadConnectionSettings(connection, previous);
  // The caller's counter is overwritten. With no stored blob the previous counter is 0, so the
  // first write stores 1.
  settings.counter = previous.counter + 1;
  const Win32Error status = registry->RunInTransaction([&] {
    RegistryKey connections;
    Win32Error result = isr::CreateUserKey(isr::kConnectionsKey, connections);
    if (result != Win32Error::kSuccess) return result;
    result = connections.SetValue(BlobName(connection), Platform::RegType::kBinary,
                                  SerializeConnectionSettings(settings));
    // A named connection is finished here, since the legacy values describe the LAN settings
    // alone.
    if (result != Win32Error::kSuccess || !connection.empty()) return result;
    RegistryKey legacy;
    result = isr::CreateUserKey(isr::kInternetSettingsKey, legacy);
    if (result == Win32Error::kSuccess) {
      result = legacy.SetDword(u"ProxyEnable", (settings.flags & proxy_type::kProxy) != 0 ? 1 : 0);
    }
    // The configuration script's address stays only while it is in use.
    const std::string auto_config_url =
        (settings.flags & proxy_type::kAutoProxyUrl) != 0 ? settings.auto_config_url : "";
    const std::pair<std::u16string_view, const std::string*> texts[] = {
        {u"ProxyServer", &settings.proxy_server},
        {u"ProxyOverride", &settings.proxy_bypass},
        {u"AutoConfigURL", &auto_config_url}};
    for (const auto& [name, text] : texts) {
      if (result != Win32Error::kSuccess) break;
      // WinINet removes a value whose text is empty.
      result =
          text->empty() ? legacy.DeleteValue(name) : legacy.SetString(name, Utf8ToUtf16(*text));
      // Deleting a value that was not there is no error; otherwise saving settings without a proxy
      // would fail where none had been stored.
      if (result == Win32Error::kFileNotFound) result = Win32Error::kSuccess;
    }
    return result;
  });
  return HResultFromWin32(static_cast<std::uint32_t>(status));
}

}  // namespace Zerapet::System
