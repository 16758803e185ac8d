#include "probes/ie_proxy_source.h"

#include <algorithm>
#include <condition_variable>
#include <stop_token>
#include <thread>

#include "common/utf.h"
#include "net/url_parts.h"
#include "platform/trace.h"
#include "probes/connection_settings.h"
#include "probes/connection_settings_store.h"

namespace Zerapet::System {
namespace {

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

}  // namespace

std::string CurlProxyOf(std::string_view proxy) {
  const std::size_t separator = proxy.find("://");
  if (separator != std::string_view::npos) {
    if (Lowered(std::string(proxy.substr(0, separator))) != "http") return {};
    proxy.remove_prefix(separator + 3);
  }
  while (!proxy.empty() && proxy.back() == '/') proxy.remove_suffix(1);
  if (proxy.empty() || std::any_of(proxy.begin(), proxy.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == '/' || c == '@' || c == '\x7f';
      })) {
    return {};
  }
  return "http://" + std::string(proxy);
}

IeProxySource::IeProxySource(IeProxySourceOptions options) : options_(std::move(options)) {}

IeProxySource::~IeProxySource() = default;

std::string IeProxySource::ProxyFor(std::u16string_view url) const {
  const std::optional<Network::UrlParts> parts = Network::CrackUrl(url);
  if (!parts) return {};
  ConnectionSettings settings;
  if (Failed(ReadConnectionSettings(u"", settings))) return {};
  const std::string host = Utf16ToUtf8(parts->host);
  const ProxyChoice choice =
      ChooseProxy(settings, Lowered(Utf16ToUtf8(parts->scheme)), host, parts->port);
  if (choice.kind == ProxyChoice::Kind::kScript) {
    if (auto decision = AskScript(choice.script_url, Utf16ToUtf8(url), host)) {
      return decision->direct ? std::string() : CurlProxyOf(decision->proxy);
    }
  }
  return choice.proxy.empty() ? std::string() : CurlProxyOf(choice.proxy);
}

HResult IeProxySource::FetchWithin(std::u16string_view address, std::string& text) const {
  // A stalled server is given up at the limit: the fetch is cancelled.
  std::stop_source stop;
  std::jthread timer([&stop, limit = options_.fetch_limit](std::stop_token fetched) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, fetched, limit, [] { return false; });
    if (!fetched.stop_requested()) stop.request_stop();
  });
  const HResult result = fetcher_->Get(address, text, stop.get_token());
  timer.request_stop();
  return result;
}

std::optional<Network::PacDecision> IeProxySource::AskScript(const std::string& script_url,
                                                             std::string_view url,
                                                             std::string_view host) const {
  const std::lock_guard lock(mutex_);
  Script& entry = scripts_[script_url];
  if (entry.script == nullptr) {
    const auto now = std::chrono::steady_clock::now();
    if (entry.failed && now - entry.failed_at < options_.fetch_retry) return std::nullopt;
    if (fetcher_ == nullptr) {
      Network::AgentOptions agent_options;
      agent_options.extra_ca_file = options_.extra_ca_file;
      agent_options.ca_source = options_.ca_source;
      try {
        fetcher_ = std::make_unique<Network::CWinHttpAgent>(std::move(agent_options));
      } catch (const std::exception& error) {
        Platform::TraceFormat("proxy script: %s\n", error.what());
        return std::nullopt;
      }
    }
    std::string text;
    const std::u16string address = Utf8ToUtf16(script_url);
    if (!Network::IsAbsoluteWebUrl(address) || Failed(FetchWithin(address, text)) || text.empty()) {
      Platform::TraceFormat("proxy script: %s cannot be fetched\n", script_url.c_str());
      entry.failed = true;
      entry.failed_at = now;
      return std::nullopt;
    }
    entry.failed = false;
    entry.script = std::make_unique<Network::PacScript>(options_.evaluator, std::move(text));
  }
  return entry.script->FindProxy(url, host);
}

}  // namespace Zerapet::System
