// The proxy of each request of the HTTP agent, taken from Internet
// Explorer's settings of the current environment the way WinINet applies
// them: the LAN connection's flags, the per-scheme ProxyServer, the
// ProxyOverride list (with <local> and wildcards), and a proxy
// configuration script named by AutoConfigURL or the connection's
// auto-proxy address. The settings are read again for every request, so a
// change takes effect at the next one.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/pac_evaluator.h"
#include "net/win_http_agent.h"

namespace Zerapet::System {

struct IeProxySourceOptions {
  // A PEM file of CAs trusted beside the system's when a script is fetched
  // over https; empty for none.
  std::string extra_ca_file;
  // Further CAs for that, as the agent's own (the emulated root store).
  std::shared_ptr<const Network::ICaCertificateSource> ca_source;
  Network::PacEvaluatorOptions evaluator;
  // How long fetching a script may take (the request asking waits for it).
  std::chrono::milliseconds fetch_limit{10'000};
  // How long a script that could not be fetched is not asked for again.
  std::chrono::milliseconds fetch_retry{30'000};
};

class IeProxySource : public Network::IProxySource {
 public:
  explicit IeProxySource(IeProxySourceOptions options);
  ~IeProxySource() override;

  // "http://host:port" or empty (direct). A script is fetched once per
  // address and kept, loaded, for the process; when it cannot be fetched,
  // fails or gives no usable entry, the fixed proxy of the settings (if
  // any, and the host is not bypassed) is used, else the request goes
  // directly.
  std::string ProxyFor(std::u16string_view url) const override;

 private:
  struct Script {
    std::unique_ptr<Network::PacScript> script;  // null until fetched
    std::chrono::steady_clock::time_point failed_at{};
    bool failed = false;
  };
  HResult FetchWithin(std::u16string_view address, std::string& text) const;
  std::optional<Network::PacDecision> AskScript(const std::string& script_url, std::string_view url,
                                                std::string_view host) const;

  IeProxySourceOptions options_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, Script> scripts_;
  // Fetches the scripts directly, apart from the agent whose requests it
  // serves (which is busy with the request asking).
  mutable std::unique_ptr<Network::CWinHttpAgent> fetcher_;
};

// The agent's proxy in libcurl's form for a proxy as the settings write it
// ("host:port", "http://host:port"); empty when it is not an HTTP proxy.
std::string CurlProxyOf(std::string_view proxy);

}  // namespace Zerapet::System
