// Parses arbitrary bytes as a DefaultConnectionSettings blob; what parses
// must be written back byte for byte, and its texts must survive the proxy
// choice and the bypass match.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "probes/connection_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Zerapet::System;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto settings = ParseConnectionSettings(bytes);
  if (!settings) return 0;
  const auto written = SerializeConnectionSettings(*settings);
  // A blob without anything after its texts gets Windows' trailing zeros.
  if (!settings->tail.empty() &&
      !std::equal(written.begin(), written.end(), bytes.begin(), bytes.end())) {
    std::abort();
  }
  const auto again = ParseConnectionSettings(written);
  if (!again || again->flags != settings->flags || again->proxy_server != settings->proxy_server ||
      again->proxy_bypass != settings->proxy_bypass ||
      again->auto_config_url != settings->auto_config_url) {
    std::abort();
  }
  ProxyForScheme(settings->proxy_server, "https");
  BypassesProxy(settings->proxy_bypass, "http", settings->auto_config_url, 80);
  WildcardMatch(settings->proxy_bypass, settings->proxy_server);
  return 0;
}
